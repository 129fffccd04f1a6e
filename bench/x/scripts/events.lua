local function earlier(a, b)
  if a.time ~= b.time then return a.time < b.time end
  return a.prio > b.prio
end

local function schedule(q, ev)
  q[#q + 1] = ev
  local i = #q - 1
  while i > 0 do
    local up = (i - 1) // 2
    if not earlier(q[i + 1], q[up + 1]) then break end
    q[up + 1], q[i + 1] = q[i + 1], q[up + 1]
    i = up
  end
end

local function nextEvent(q)
  local top = q[1]
  local last = table.remove(q)
  local n = #q
  if n == 0 then return top end
  q[1] = last
  local i = 0
  while true do
    local best = i
    local l = 2 * i + 1
    if l < n and earlier(q[l + 1], q[best + 1]) then best = l end
    if l + 1 < n and earlier(q[l + 2], q[best + 1]) then best = l + 1 end
    if best == i then break end
    q[best + 1], q[i + 1] = q[i + 1], q[best + 1]
    i = best
  end
  return top
end

local function run(limit)
  local q = {}
  for i = 0, 63 do schedule(q, {time = i % 16, prio = i % 3, kind = "spawn", value = i}) end
  local handled = 0
  local score = 0
  while #q > 0 and handled < limit do
    local ev = nextEvent(q)
    handled = handled + 1
    if ev.kind == "spawn" then
      schedule(q, {time = ev.time + 3, prio = 1, kind = "attack", value = ev.value % 10})
      schedule(q, {time = ev.time + 5, prio = 0, kind = "move", value = ev.value})
    elseif ev.kind == "attack" then
      score = score + ev.value
      if ev.value > 2 then schedule(q, {time = ev.time + 2, prio = 2, kind = "attack", value = ev.value - 3}) end
    elseif ev.kind == "move" then
      score = score + 1
      schedule(q, {time = ev.time + 7, prio = 0, kind = "spawn", value = ev.value + 1})
    end
  end
  return score * 10 + #q
end
local t0 = os.clock()
local r = run(40000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
