local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local seed = 11

local function grow(axiom, rules, other, steps)
  local text = axiom
  for _ = 1, steps do
    local parts = {}
    for i = 1, #text do
      local c = string.sub(text, i, i)
      if rules[c] ~= nil then
        seed = lcg(seed)
        if other[c] ~= nil and (seed // 65536) % 3 == 0 then parts[#parts + 1] = other[c] else parts[#parts + 1] = rules[c] end
      else parts[#parts + 1] = c end
    end
    text = table.concat(parts, "")
  end
  return text
end

local function walk(text, turns, draws)
  local cosines = {}
  local sines = {}
  for i = 0, turns - 1 do
    local a = 6.283185307179586 * i / turns
    cosines[#cosines + 1] = math.cos(a)
    sines[#sines + 1] = math.sin(a)
  end
  local x = 0.0
  local y = 0.0
  local dir = turns // 4
  local stack = {}
  local cells = {}
  local cellCount = 0
  local cellOrder = {}
  local minX, maxX, minY, maxY = 0.0, 0.0, 0.0, 0.0
  local segments = 0
  local deepest = 0
  for i = 1, #text do
    local c = string.sub(text, i, i)
    if string.find(draws, c, 1, true) then
      x = x + cosines[dir + 1]
      y = y + sines[dir + 1]
      segments = segments + 1
      if x < minX then minX = x end
      if x > maxX then maxX = x end
      if y < minY then minY = y end
      if y > maxY then maxY = y end
      local key = math.floor(x) .. "," .. math.floor(y)
      if cells[key] ~= nil then cells[key] = cells[key] + 1 else
        cells[key] = 1
        cellCount = cellCount + 1
        cellOrder[#cellOrder + 1] = key
      end
    elseif c == "+" then
      dir = (dir + 1) % turns
    elseif c == "-" then
      dir = (dir + turns - 1) % turns
    elseif c == "[" then
      stack[#stack + 1] = {x = x, y = y, dir = dir}
      if #stack > deepest then deepest = #stack end
    elseif c == "]" then
      local s = table.remove(stack)
      x = s.x
      y = s.y
      dir = s.dir
    end
  end
  local busiest = 0
  for _, k in ipairs(cellOrder) do
    if cells[k] > busiest then busiest = cells[k] end
  end
  return {segments = segments, cells = cellCount, busiest = busiest, deepest = deepest, width = math.floor(maxX - minX), height = math.floor(maxY - minY)}
end

local plants = {
  {name = "bush", axiom = "F", rules = {F = "FF-[-F+F+F]+[+F-F-F]"}, other = {F = "FF+[+F-F]-[-F+F+F]"}, steps = 4, turns = 16, draws = "F"},
  {name = "weed", axiom = "X", rules = {X = "F[+X][-X]FX", F = "FF"}, other = {X = "F-[[X]+X]+F[+FX]-X"}, steps = 6, turns = 14, draws = "F"},
  {name = "sierpinski", axiom = "A", rules = {A = "B-A-B", B = "A+B+A"}, other = {}, steps = 8, turns = 6, draws = "AB"},
  {name = "dragon", axiom = "FX", rules = {X = "X+YF+", Y = "-FX-Y"}, other = {}, steps = 12, turns = 4, draws = "F"},
  {name = "island", axiom = "F+F+F+F", rules = {F = "F+F-F-FF+F+F-F"}, other = {}, steps = 3, turns = 4, draws = "F"}
}

local t0 = os.clock()
local total = 0
for round = 0, 1 do
  for _, p in ipairs(plants) do
    local text = grow(p.axiom, p.rules, p.other, p.steps)
    local w = walk(text, p.turns, p.draws)
    total = total + #text + w.cells
    print(p.name .. " " .. round .. ": " .. #text .. " symbols, " .. w.segments .. " segments over " .. w.cells .. " cells (busiest " .. w.busiest .. "), " .. w.width .. " by " .. w.height .. ", stack " .. w.deepest)
  end
end
print("total " .. total .. " seed " .. seed)
local t1 = os.clock()
print(string.format("%.9f", t1 - t0))
