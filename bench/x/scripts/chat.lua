local function trim(s)
  return (s:match("^%s*(.-)%s*$"))
end

local function split(s, sep)
  local out = {}
  local start = 1
  while true do
    local a, b = string.find(s, sep, start, true)
    if not a then
      out[#out + 1] = string.sub(s, start)
      return out
    end
    out[#out + 1] = string.sub(s, start, a - 1)
    start = b + 1
  end
end

local function replace(s, what, with)
  local out = {}
  local start = 1
  while true do
    local a, b = string.find(s, what, start, true)
    if not a then
      out[#out + 1] = string.sub(s, start)
      return table.concat(out)
    end
    out[#out + 1] = string.sub(s, start, a - 1)
    out[#out + 1] = with
    start = b + 1
  end
end

local function starts(s, p)
  return string.sub(s, 1, #p) == p
end

local function run(count, width, keep)
  local names = {"Ana", "bors", "CID", "Dara", "eno", "Fenwick", "Gil"}
  local said = {"  hello there  ", "anyone up for the dungeon run tonight", "/me waves at everyone",
                "/w Ana meet me by the old gate after dark", "that boss was a total troll fight",
                "  need two more for the raid  ", "/mute bors", "lol", "selling iron ore cheap in the market square",
                "who took the loot from the chest you troll", "/me sits down by the fire", "gg well played"}
  local muted = {}
  local box = {}
  local dropped = 0
  local whispers = 0
  local chars = 0
  local seed = 5
  for n = 0, count - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local from = names[(seed // 256) % 7 + 1]
    local text = trim(said[(seed // 65536) % 12 + 1])
    if muted[string.lower(from)] then
      dropped = dropped + 1
      if seed % 9 == 0 then muted[string.lower(from)] = nil end
      goto continue
    end
    do
      local line = ""
      if starts(text, "/mute ") then
        muted[string.lower(split(text, " ")[2])] = true
        line = "* " .. from .. " muted someone"
      elseif starts(text, "/me ") then
        line = "* " .. from .. replace(text, "/me", "")
      elseif starts(text, "/w ") then
        local parts = split(text, " ")
        whispers = whispers + 1
        line = "[" .. from .. " > " .. parts[2] .. "]"
        local k = 3
        while k <= #parts do
          line = line .. " " .. parts[k]
          k = k + 1
        end
      else
        line = "<" .. from .. "> " .. replace(text, "troll", "*****")
      end
      local words = split(line, " ")
      local row = ""
      for _, w in ipairs(words) do
        if #row + 1 + #w > width and #row > 0 then
          box[#box + 1] = row
          row = "  " .. w
        elseif #row == 0 then
          row = w
        else
          row = row .. " " .. w
        end
      end
      box[#box + 1] = row
      while #box > keep do
        local old = table.remove(box, 1)
        chars = chars + #old
      end
    end
    ::continue::
  end
  for _, r in ipairs(box) do chars = chars + #r end
  return chars * 10000 + dropped * 100 + whispers % 100
end
local t0 = os.clock()
local r = run(12000, 28, 40)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
