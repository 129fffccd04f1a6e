local function run(waves, frames)
  local dt = 0.02
  local pending = {}
  for w = 0, waves - 1 do
    pending[#pending + 1] = {at = w * 0.75, left = 5 + w % 7, every = 0.25 + (w % 4) * 0.1, next = 0.0, hp = 4 + w % 9, speed = 1.0 + (w % 5) * 0.3}
  end
  local live = {}
  local now = 0.0
  local reload = 0.0
  local spawned = 0
  local killed = 0
  local escaped = 0
  for f = 0, frames - 1 do
    now = now + dt
    local i = 1
    while i <= #pending do
      local w = pending[i]
      if now >= w.at then
        w.next = w.next - dt
        if w.next <= 0.0 then
          live[#live + 1] = {pos = 0.0, hp = w.hp * 1.0, speed = w.speed}
          spawned = spawned + 1
          w.next = w.every
          w.left = w.left - 1
        end
      end
      if w.left == 0 then table.remove(pending, i) else i = i + 1 end
    end
    reload = reload - dt
    local k = 1
    while k <= #live do
      local m = live[k]
      m.pos = m.pos + m.speed * dt
      if reload <= 0.0 and m.pos > 2.0 and m.pos < 14.0 then
        m.hp = m.hp - 1.5
        reload = 0.12
      end
      if m.hp <= 0.0 then
        killed = killed + 1
        table.remove(live, k)
      elseif m.pos >= 16.0 then
        escaped = escaped + 1
        table.remove(live, k)
      else
        k = k + 1
      end
    end
  end
  return spawned * 1000000 + killed * 1000 + escaped + #live * 7
end
local t0 = os.clock()
local r = run(120, 5000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
