local function clip(name, tracks, keys, length, seed)
  local all = {}
  for t = 0, tracks - 1 do
    local times, values = {}, {}
    for k = 0, keys - 1 do
      times[#times + 1] = length * k / keys
      values[#values + 1] = ((seed + t * 31 + k * 17) % 100) / 10.0
    end
    times[#times + 1] = length
    values[#values + 1] = values[1]
    all[#all + 1] = {times = times, values = values}
  end
  local events = {{at = length * 0.25, name = "step"}, {at = length * 0.5, name = "swing"}, {at = length * 0.75, name = "step"}}
  return {name = name, length = length, tracks = all, events = events}
end

local function sample(times, values, t)
  local lo = 1
  local hi = #times
  while hi - lo > 1 do
    local mid = (lo + hi) // 2
    if times[mid] <= t then lo = mid else hi = mid end
  end
  local u = (t - times[lo]) / (times[hi] - times[lo])
  u = u * u * (3.0 - 2.0 * u)
  return values[lo] + (values[hi] - values[lo]) * u
end

local function run(actors, frames)
  local clips = {clip("walk", 6, 9, 1.2, 3), clip("run", 6, 13, 0.8, 11), clip("attack", 8, 21, 1.5, 5), clip("idle", 4, 5, 2.0, 7)}
  local people = {}
  for i = 0, actors - 1 do
    people[#people + 1] = {clip = clips[i % 4 + 1], time = i * 0.13 % 0.8, speed = 0.8 + (i % 5) * 0.1}
  end
  local fired = {step = 0, swing = 0}
  local pose = 0.0
  local dt = 1.0 / 60.0
  for f = 0, frames - 1 do
    for _, p in ipairs(people) do
      local c = p.clip
      local before = p.time
      local t = before + dt * p.speed
      if t >= c.length then t = t - c.length end
      p.time = t
      for _, e in ipairs(c.events) do
        if (before < e.at and t >= e.at) or (t < before and (before < e.at or t >= e.at)) then
          fired[e.name] = fired[e.name] + 1
        end
      end
      for _, tr in ipairs(c.tracks) do pose = pose + sample(tr.times, tr.values, t) end
    end
    if f % 30 == 29 then
      local p = people[(f * 7) % actors + 1]
      p.clip = clips[(f // 30) % 4 + 1]
      p.time = 0.0
    end
  end
  return math.floor(pose) + fired.step * 1000 + fired.swing
end
local t0 = os.clock()
local r = run(40, 520)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
