local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local Scout = {}
Scout.__index = Scout
function Scout.new(name, x, y, radius)
  return setmetatable({name = name, x = x, y = y, dx = 1, dy = 0, radius = radius, revealed = 0}, Scout)
end
function Scout:walk(walls, roll)
  if roll % 5 == 0 then
    local k = (roll // 5) % 4
    if k == 0 then
      self.dx = 1
      self.dy = 0
    elseif k == 1 then
      self.dx = -1
      self.dy = 0
    elseif k == 2 then
      self.dx = 0
      self.dy = 1
    else
      self.dx = 0
      self.dy = -1
    end
  end
  local row = walls[self.y + self.dy + 1]
  if row[self.x + self.dx + 1] == 0 then
    self.x = self.x + self.dx
    self.y = self.y + self.dy
  end
end

local function clear(walls, x0, y0, x1, y1)
  local dx = 0.0 + (x1 - x0)
  local dy = 0.0 + (y1 - y0)
  local steps = math.tointeger(math.max(math.abs(dx), math.abs(dy)))
  if steps == 0 then return true end
  local sx = dx / steps
  local sy = dy / steps
  local x = x0 + 0.5
  local y = y0 + 0.5
  for i = 0, steps - 2 do
    x = x + sx
    y = y + sy
    if walls[math.floor(y) + 1][math.floor(x) + 1] == 1 then return false end
  end
  return true
end

local function reveal(walls, fog, s, w, h)
  local fresh = 0
  local r = s.radius
  local y = math.max(0, s.y - r)
  while y <= math.min(h - 1, s.y + r) do
    local row = fog[y + 1]
    local x = math.max(0, s.x - r)
    while x <= math.min(w - 1, s.x + r) do
      local ddx = x - s.x
      local ddy = y - s.y
      if ddx * ddx + ddy * ddy <= r * r and row[x + 1] ~= "lit" then
        if clear(walls, s.x, s.y, x, y) then
          if row[x + 1] == "dark" then fresh = fresh + 1 end
          row[x + 1] = "lit"
        end
      end
      x = x + 1
    end
    y = y + 1
  end
  s.revealed = s.revealed + fresh
  return fresh
end

local function minimap(walls, fog, w, h)
  local lines = {}
  for y = 0, h // 4 - 1 do
    local line = ""
    for x = 0, w // 2 - 1 do
      local f = fog[y * 4 + 1][x * 2 + 1]
      if f == "dark" then line = line .. " " elseif walls[y * 4 + 1][x * 2 + 1] == 1 then line = line .. "#" elseif f == "lit" then line = line .. "o" else line = line .. "." end
    end
    lines[#lines + 1] = line
  end
  return table.concat(lines, "|")
end

local function split(s, sep)
  local parts = {}
  local start = 1
  while true do
    local i = string.find(s, sep, start, true)
    if not i then break end
    parts[#parts + 1] = string.sub(s, start, i - 1)
    start = i + #sep
  end
  parts[#parts + 1] = string.sub(s, start)
  return parts
end

local function run(frames)
  local w = 48
  local h = 32
  local seed = 5
  local walls = {}
  local fog = {}
  for y = 0, h - 1 do
    local row = {}
    local frow = {}
    for x = 0, w - 1 do
      seed = lcg(seed)
      if x == 0 or y == 0 or x == w - 1 or y == h - 1 or (seed // 65536) % 9 == 0 then row[#row + 1] = 1 else row[#row + 1] = 0 end
      frow[#frow + 1] = "dark"
    end
    walls[#walls + 1] = row
    fog[#fog + 1] = frow
  end
  local scouts = {Scout.new("north", 5, 5, 5), Scout.new("south", 40, 25, 4), Scout.new("east", 24, 16, 6)}
  for _, s in ipairs(scouts) do walls[s.y + 1][s.x + 1] = 0 end
  local seen = 0
  local total = 0
  for f = 0, frames - 1 do
    for _, s in ipairs(scouts) do
      seed = lcg(seed)
      s:walk(walls, seed // 65536)
    end
    if f % 3 == 0 then
      for _, row in ipairs(fog) do
        for x = 1, w do
          if row[x] == "lit" then row[x] = "seen" end
        end
      end
      for _, s in ipairs(scouts) do
        local fresh = reveal(walls, fog, s, w, h)
        seen = seen + fresh
        total = total + fresh * (f + 1)
      end
    end
    if f % 300 == 299 then
      local map = minimap(walls, fog, w, h)
      print("frame " .. (f + 1) .. ": seen " .. seen .. " map " .. #map .. " " .. split(map, "|")[4])
    end
  end
  local report = ""
  for _, s in ipairs(scouts) do report = report .. s.name .. " " .. s.revealed .. " at " .. s.x .. "," .. s.y .. "; " end
  print(report)
  return total
end

local t0 = os.clock()
local r = run(1200)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
