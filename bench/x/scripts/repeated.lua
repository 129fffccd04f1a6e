local function churn(size, rounds)
  local live = {dup = 0}
  for k = 0, size - 1 do live["id" .. tostring(k)] = k end
  local nxt = size
  local gone = 0
  while nxt < size + rounds do
    local key = "id" .. tostring(nxt - size)
    gone = gone + live[key]
    live[key] = nil
    live["id" .. tostring(nxt)] = nxt
    nxt = nxt + 1
  end
  live.dup = nil
  local total = 0
  local n = 0
  for _, v in pairs(live) do
    total = total + v
    n = n + 1
  end
  return total + gone + n
end
local t0 = os.clock()
local r = churn(16000, 40000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
