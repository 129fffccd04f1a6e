local function place(q, ev)
  local i = #q
  while i > 0 and q[i].at > ev.at do i = i - 1 end
  table.insert(q, i + 1, ev)
  return i
end

local function run(units, ticks)
  local q = {}
  local hp = {}
  for u = 1, units do hp[u] = 50 end
  local seed = 3
  local fired = 0
  local cancelled = 0
  local deaths = 0
  local now = 0
  while now < ticks do
    for k = 1, 6 do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local target = (seed // 256) % units
      place(q, {at = now + 1 + (seed // 65536) % 20, kind = "hit", target = target, power = 1 + (seed // 16) % 9})
    end
    while #q > 0 and q[1].at <= now do
      local ev = table.remove(q, 1)
      fired = fired + 1
      local t = ev.target + 1
      hp[t] = hp[t] - ev.power
      if hp[t] <= 0 then
        deaths = deaths + 1
        hp[t] = 50
        local i = 1
        while i <= #q do
          if q[i].target == ev.target then
            table.remove(q, i)
            cancelled = cancelled + 1
          else
            i = i + 1
          end
        end
      end
    end
    now = now + 1
  end
  return fired * 1000000 + cancelled * 1000 + deaths + #q
end
local t0 = os.clock()
local r = run(40, 4000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
