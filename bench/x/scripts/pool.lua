local function run(size, frames)
  local px, py, vx, vy, life, used, free = {}, {}, {}, {}, {}, {}, {}
  for i = 0, size - 1 do
    px[i] = 0.0
    py[i] = 0.0
    vx[i] = 0.0
    vy[i] = 0.0
    life[i] = 0.0
    used[i] = false
    free[#free + 1] = size - 1 - i
  end
  local emitters = {{20.0, 10.0, 7}, {60.0, 15.0, 11}, {100.0, 5.0, 5}, {140.0, 20.0, 13}}
  local seed = 12345
  local spawned, refused, landed = 0, 0, 0
  local dt = 0.05
  for f = 0, frames - 1 do
    for _, e in ipairs(emitters) do
      if f % e[3] == 0 then
        for k = 1, 12 do
          if #free == 0 then
            refused = refused + 1
          else
            local s = table.remove(free)
            seed = (seed * 1103515245 + 12345) % 2147483648
            used[s] = true
            px[s] = e[1]
            py[s] = e[2]
            vx[s] = (seed % 200 - 100) * 0.1
            vy[s] = 5.0 + (seed // 256) % 100 * 0.2
            life[s] = 1.0 + (seed // 65536) % 30 * 0.1
            spawned = spawned + 1
          end
        end
      end
    end
    for i = 0, size - 1 do
      if used[i] then
        vy[i] = vy[i] - 9.8 * dt
        px[i] = px[i] + vx[i] * dt
        py[i] = py[i] + vy[i] * dt
        if py[i] < 0.0 then
          py[i] = 0.0
          vy[i] = vy[i] * -0.5
          vx[i] = vx[i] * 0.8
          landed = landed + 1
        end
        life[i] = life[i] - dt
        if life[i] <= 0.0 then
          used[i] = false
          free[#free + 1] = i
        end
      end
    end
  end
  local sx, sy, live = 0.0, 0.0, 0
  for i = 0, size - 1 do
    if used[i] then
      sx = sx + px[i]
      sy = sy + py[i]
      live = live + 1
    end
  end
  return spawned * 1000 + refused * 100 + landed + live * 7 + math.floor(sx) + math.floor(sy) * 3
end
local t0 = os.clock()
local r = run(256, 1500)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
