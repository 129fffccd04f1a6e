local function build(count)
  local lines = {}
  local moods = {"calm", "angry", "sly", "sad"}
  for i = 0, count - 1 do
    local text = "Well met, {hero}. The " .. moods[i % 4 + 1] .. " road leads to stop " .. i
    if i % 3 == 0 then text = text .. ", and {hero} owes me gold" end
    lines[#lines + 1] = {speaker = "npc" .. i % 7, text = text, picks = {(i * 5 + 1) % count, (i * 11 + 3) % count, (i + 1) % count}}
  end
  return lines
end

local function talk(lines, hero, start)
  local log = ""
  local at = start
  local turn = 0
  while turn < 12 do
    local line = lines[at + 1]
    log = log .. line.speaker .. ": " .. line.text:gsub("{hero}", hero) .. "\n"
    local picks = line.picks
    at = picks[(start + turn) % #picks + 1]
    turn = turn + 1
  end
  local score = #log
  if log:find("gold", 1, true) then score = score + 1000 end
  return score
end

local function run(talks)
  local lines = build(200)
  local heroes = {"Ayla", "Borin", "Cassandra", "Dev"}
  local total = 0
  for t = 0, talks - 1 do total = total + talk(lines, heroes[t % 4 + 1], (t * 13) % 200) end
  return total
end
local t0 = os.clock()
local r = run(8000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
