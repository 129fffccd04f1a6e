local function new_point(x, y, pinned)
  return {x = x, y = y, oldx = x, oldy = y, pinned = pinned}
end

local function new_stick(a, b)
  return {a = a, b = b, rest = math.sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)), broken = false}
end

local function run(cols, rows, frames)
  local points, sticks = {}, {}
  local gap = 10.0
  for y = 0, rows - 1 do
    for x = 0, cols - 1 do
      points[#points + 1] = new_point(50.0 + x * gap, 20.0 + y * gap, y == 0 and x % 4 == 0)
      if x > 0 then sticks[#sticks + 1] = new_stick(points[y * cols + x], points[y * cols + x + 1]) end
      if y > 0 then sticks[#sticks + 1] = new_stick(points[(y - 1) * cols + x + 1], points[y * cols + x + 1]) end
    end
  end
  local dt = 1.0 / 60.0
  local gravity = 400.0
  local ball_r = 40.0
  local torn = 0
  for f = 0, frames - 1 do
    local wind = 60.0 * math.sin(f * 0.03) + 25.0 * math.sin(f * 0.11)
    for _, p in ipairs(points) do
      if not p.pinned then
        local vx = (p.x - p.oldx) * 0.99
        local vy = (p.y - p.oldy) * 0.99
        p.oldx = p.x
        p.oldy = p.y
        p.x = p.x + vx + wind * dt * dt
        p.y = p.y + vy + gravity * dt * dt
      end
    end
    local ball_x = 50.0 + cols * gap / 2.0 + 120.0 * math.cos(f * 0.02)
    local ball_y = 40.0 + rows * gap / 2.0
    for pass = 1, 4 do
      for _, s in ipairs(sticks) do
        if not s.broken then
          local dx = s.b.x - s.a.x
          local dy = s.b.y - s.a.y
          local dist = math.sqrt(dx * dx + dy * dy)
          if dist > s.rest * 3.0 then
            s.broken = true
            torn = torn + 1
          elseif dist > 0.0 then
            local push = (s.rest - dist) / dist * 0.5
            if not s.a.pinned then
              s.a.x = s.a.x - dx * push
              s.a.y = s.a.y - dy * push
            end
            if not s.b.pinned then
              s.b.x = s.b.x + dx * push
              s.b.y = s.b.y + dy * push
            end
          end
        end
      end
      for _, p in ipairs(points) do
        local bx = p.x - ball_x
        local by = p.y - ball_y
        local d2 = bx * bx + by * by
        if d2 < ball_r * ball_r and d2 > 0.0001 and not p.pinned then
          local d = math.sqrt(d2)
          p.x = ball_x + bx / d * ball_r
          p.y = ball_y + by / d * ball_r
        end
      end
    end
  end
  local sum_x, sum_y, lowest = 0.0, 0.0, 0.0
  for _, p in ipairs(points) do
    sum_x = sum_x + p.x
    sum_y = sum_y + p.y
    lowest = math.max(lowest, p.y)
  end
  print("torn " .. torn .. ", lowest " .. math.tointeger(math.floor(lowest)))
  return math.tointeger(math.floor(sum_x * 10.0)) * 100000000 + math.tointeger(math.floor(sum_y * 10.0))
end
local t0 = os.clock()
local r = run(16, 12, 140)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
