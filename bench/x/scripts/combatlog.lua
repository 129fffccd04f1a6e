local names = {"Aldric", "Brenna", "Corvin", "Dagny", "Elowen", "Fenwick", "Greta", "Hollis"}
local weapons = {"sword", "axe", "spear", "mace", "dagger"}

local function run(events)
  local log = {}
  local chars = 0
  local crits = 0
  local seed = 7
  local e = 0
  while e < events do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local who = names[seed % 8 + 1]
    local whom = names[(seed // 8) % 8 + 1]
    local dmg = 1 + (seed // 64) % 40
    local line = "[" .. e .. "] " .. who .. " hits " .. whom .. " with a " .. weapons[(seed // 512) % 5 + 1] .. " for " .. dmg .. " damage"
    if dmg > 35 then
      line = line .. " (critical!)"
      crits = crits + 1
    elseif dmg < 5 then
      line = line .. " (glancing)"
    end
    log[#log + 1] = line
    if #log > 50 then log = {} end
    chars = chars + utf8.len(line)
    e = e + 1
  end
  return chars * 10 + crits + #log
end
local t0 = os.clock()
local r = run(400000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
