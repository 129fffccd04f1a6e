local function padright(s, width)
  local out = s
  while #out < width do out = out .. " " end
  return out
end

local function padleft(s, width)
  local out = s
  while #out < width do out = " " .. out end
  return out
end

local function thousands(n)
  local digits = tostring(n)
  local out = ""
  local count = 0
  local i = #digits
  while i >= 1 do
    if count > 0 and count % 3 == 0 then out = "," .. out end
    out = digits:sub(i, i) .. out
    count = count + 1
    i = i - 1
  end
  return out
end

local function bar(hp, max, width)
  local full = hp * width // max
  local out = "["
  for i = 0, width - 1 do
    if i < full then out = out .. "#" else out = out .. "-" end
  end
  return out .. "]"
end

local function clock(seconds)
  local m = seconds // 60
  local s = seconds % 60
  local ss = tostring(s)
  if s < 10 then ss = "0" .. ss end
  return m .. ":" .. ss
end

local function split(s, sep)
  local out = {}
  local start = 1
  while true do
    local a, b = string.find(s, sep, start, true)
    if not a then break end
    out[#out + 1] = s:sub(start, a - 1)
    start = b + 1
  end
  out[#out + 1] = s:sub(start)
  return out
end

local function run(frames)
  local names = {"Ash", "Brynhild", "Cole", "Dmitri", "Esme", "Fitzgerald", "Gus", "Hana"}
  local players = {}
  for i = 0, #names - 1 do players[#players + 1] = {name = names[i + 1], score = i * 1370, hp = 100, kills = 0} end
  local news = {"double kill", "first blood", "flag taken", "flag returned", "rampage", "overtime"}
  local ticker = ""
  local drawn, commas = 0, 0
  local seed = 42
  for f = 0, frames - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local p = players[(seed // 65536) % #players + 1]
    p.score = p.score + (seed // 16) % 900
    p.hp = (p.hp + 97 - (seed // 1024) % 13) % 101
    if seed % 17 == 0 then
      p.kills = p.kills + 1
      ticker = ticker .. " * " .. p.name .. " " .. news[(seed // 8) % #news + 1]
      if #ticker > 60 then ticker = table.concat(split(ticker, " * "), " | ") end
    end
    if f % 4 == 0 then
      local lines = {}
      lines[#lines + 1] = padright("Player", 12) .. padleft("Score", 12) .. "  Health        K"
      for _, q in ipairs(players) do
        local score = thousands(q.score)
        lines[#lines + 1] = padright(q.name, 12) .. padleft(score, 12) .. "  " .. bar(q.hp, 100, 12) .. padleft(tostring(q.kills), 3)
        if string.find(score, ",", 1, true) then commas = commas + 1 end
      end
      lines[#lines + 1] = "Time " .. clock(f // 3) .. "  " .. #ticker
      local screen = table.concat(lines, "\n")
      drawn = drawn + #screen
      if #ticker > 80 then ticker = "" end
    end
  end
  return drawn * 1000 + commas % 1000
end
local t0 = os.clock()
local r = run(5000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
