local function run(matches)
  local scores = {}
  local streaks = {}
  local streak_count = 0
  local names = {}
  for i = 0, 399 do names[#names + 1] = "player_" .. i end
  local seed = 3
  local checks = 0
  local m = 0
  while m < matches do
    local best = ""
    local top = -1
    local p = 0
    while p < 8 do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local name = names[(seed // 128) % 400 + 1]
      local points = (seed // 65536) % 50
      if scores[name] ~= nil then scores[name] = scores[name] + points else scores[name] = points end
      local key = name .. ":" .. m % 3
      if points > 25 then
        if streaks[key] ~= nil then streaks[key] = streaks[key] + 1 else
          streaks[key] = 1
          streak_count = streak_count + 1
        end
      elseif streaks[key] ~= nil then
        streaks[key] = 0
      end
      if points > top then
        top = points
        best = name
      end
      p = p + 1
    end
    checks = checks + scores[best] % 97
    m = m + 1
  end
  local total = 0
  for _, n in ipairs(names) do
    if scores[n] ~= nil then total = total + scores[n] end
    if streaks[n .. ":0"] ~= nil then total = total + streaks[n .. ":0"] * 7 end
  end
  return total + checks + streak_count
end
local t0 = os.clock()
local r = run(40000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
