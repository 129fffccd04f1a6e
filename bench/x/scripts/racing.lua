local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local function pad(n, width)
  local s = "" .. n
  while #s < width do s = "0" .. s end
  return s
end

local function lap_time(t)
  local ms = math.floor(t * 1000.0)
  return (ms // 60000) .. ":" .. pad((ms // 1000) % 60, 2) .. "." .. pad(ms % 1000, 3)
end

local function wrap(a)
  while a > math.pi do a = a - 2.0 * math.pi end
  while a < 0.0 - math.pi do a = a + 2.0 * math.pi end
  return a
end

local function ahead(a, b)
  if a.laps ~= b.laps then return a.laps > b.laps end
  if a.next ~= b.next then return a.next > b.next end
  return a.left < b.left
end

local function clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end

local function race(track, count, laps, seed)
  local cars = {}
  local names = {"Ana", "Bo", "Cy", "Dee", "Eli", "Fay", "Gus", "Hal", "Ivy", "Jo", "Kit", "Lu"}
  for i = 0, count - 1 do
    seed = lcg(seed)
    cars[#cars + 1] = {name = names[i + 1], x = 0.0 - i * 6.0, y = (i % 2) * 5.0, heading = 0.0, speed = 0.0,
                       top = 40.0 + (seed // 256) % 100 / 10.0, grip = 1.5 + (seed // 65536) % 10 / 10.0,
                       next = 1, laps = 0, left = 0.0, lap_start = 0.0, best = 1000.0, done = false}
  end
  local order = {}
  for _, c in ipairs(cars) do order[#order + 1] = c end
  local log = {}
  local dt = 1.0 / 30.0
  local now = 0.0
  local finished = 0
  local tick = 0
  local n = #track
  while finished < count and tick < 20000 do
    tick = tick + 1
    now = now + dt
    for _, c in ipairs(cars) do
      if not c.done then
        local p = track[c.next % n + 1]
        local dx = p.x - c.x
        local dy = p.y - c.y
        local want = math.atan(dy, dx)
        local turn = wrap(want - c.heading)
        local most = c.grip * dt
        c.heading = c.heading + clamp(turn, 0.0 - most, most)
        local target = c.top
        if math.abs(turn) > 0.6 then target = c.top * 0.5 end
        if c.speed < target then c.speed = math.min(target, c.speed + 20.0 * dt)
        else c.speed = math.max(target, c.speed - 35.0 * dt) end
        c.x = c.x + math.cos(c.heading) * c.speed * dt
        c.y = c.y + math.sin(c.heading) * c.speed * dt
        c.left = math.sqrt(dx * dx + dy * dy)
        if c.left < 8.0 then
          c.next = c.next + 1
          if c.next % n == 1 then
            local lap = now - c.lap_start
            c.lap_start = now
            c.laps = c.laps + 1
            if lap < c.best then c.best = lap end
            if c.laps == laps then
              c.done = true
              finished = finished + 1
              log[#log + 1] = "P" .. finished .. " " .. c.name .. " " .. lap_time(now) .. " best " .. lap_time(c.best)
            end
          end
        end
      end
    end
    if tick % 15 == 0 then
      for i = 2, #order do
        local car = order[i]
        local j = i - 1
        while j >= 1 and not order[j].done and ahead(car, order[j]) do
          if tick > 150 then log[#log + 1] = lap_time(now) .. " " .. car.name .. " passes " .. order[j].name .. " for P" .. j end
          order[j + 1] = order[j]
          j = j - 1
        end
        order[j + 1] = car
      end
    end
  end
  local chars = 0
  for _, line in ipairs(log) do chars = chars + #line end
  print(log[1] .. " / " .. log[#log] .. " / " .. #log .. " lines " .. chars .. " chars")
  return seed
end

local function make_track(points, seed)
  local track = {}
  for i = 0, points - 1 do
    seed = lcg(seed)
    local a = 2.0 * math.pi * i / points
    local r = 300.0 + (seed // 256) % 120
    track[#track + 1] = {x = math.cos(a) * r - 300.0, y = math.sin(a) * r * 0.6}
  end
  return track
end

local function run(races)
  local seed = 5
  for k = 0, races - 1 do
    local track = make_track(14 + k * 2, seed + k)
    seed = race(track, 8 + k, 3, seed)
  end
  return seed
end

local t0 = os.clock()
local r = run(3)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
