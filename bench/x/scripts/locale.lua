local function fill(t, who, n)
  return (t:gsub("{who}", who):gsub("{n}", tostring(n)))
end

local function stamp(tick)
  local m = tick // 60
  local s = tick % 60
  local pad = ""
  if s < 10 then pad = "0" end
  return "[" .. m .. ":" .. pad .. s .. "] "
end

local function run(lines)
  local text = {}
  text["en.hit"] = "{who} hits for {n} damage"
  text["en.heal"] = "{who} heals {n} hp"
  text["en.gold"] = "{who} found {n} gold"
  text["en.level"] = "{who} reached level {n}"
  text["de.hit"] = "{who} trifft mit {n} Schaden"
  text["de.heal"] = "{who} heilt {n} LP"
  text["de.gold"] = "{who} findet {n} Gold"
  text["de.level"] = "{who} ist jetzt Stufe {n}"
  text["fr.hit"] = "{who} inflige {n} points de degats"
  text["fr.heal"] = "{who} soigne {n} PV"
  text["fr.gold"] = "{who} trouve {n} pieces d'or"
  text["fr.level"] = "{who} atteint le niveau {n}"
  local langs = {"en", "de", "fr"}
  local ids = {"hit", "heal", "gold", "level"}
  local names = {"Ana", "Bors", "Cid", "Dara", "Eno", "Fenwick"}
  local written = {}
  for _, l in ipairs(langs) do written[l] = 0 end
  local total = 0
  local seed = 7
  for i = 0, lines - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local lang = langs[(seed // 4096) % 3 + 1]
    local key = lang .. "." .. ids[(seed // 256) % 4 + 1]
    local line = stamp(i) .. fill(text[key], names[(seed // 65536) % 6 + 1], seed % 1000)
    written[lang] = written[lang] + #line
    if line:find("Gold", 1, true) or line:find("gold", 1, true) then total = total + 1 end
  end
  return total * 10000000 + written["en"] + written["de"] * 3 + written["fr"] * 7
end
local t0 = os.clock()
local r = run(40000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
