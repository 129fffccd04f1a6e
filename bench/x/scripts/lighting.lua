local function run(w, h, frames)
  local walls, light, seen = {}, {}, {}
  for y = 0, h - 1 do
    local wrow, lrow, srow = {}, {}, {}
    for x = 0, w - 1 do
      wrow[#wrow + 1] = x % 7 == 0 and y % 5 ~= 2 or (x * 3 + y * 5) % 17 == 0
      lrow[#lrow + 1] = 0.0
      srow[#srow + 1] = false
    end
    walls[#walls + 1] = wrow
    light[#light + 1] = lrow
    seen[#seen + 1] = srow
  end
  local torches = {}
  for i = 0, 8 do
    torches[#torches + 1] = {x = (i * 13 + 4) % w, y = (i * 7 + 3) % h, radius = 4 + i % 4, power = 0.8 + (i % 3) * 0.15, flicker = i % 2 == 0}
  end
  local hero = {x = 2, y = 2, dx = 1, dy = 1}
  local lifted = 0
  local total = 0.0
  for f = 0, frames - 1 do
    for y = 1, h do
      local row = light[y]
      for x = 1, w do row[x] = 0.0 end
    end
    hero.x = hero.x + hero.dx
    hero.y = hero.y + hero.dy
    if hero.x <= 0 or hero.x >= w - 1 then hero.dx = -hero.dx end
    if hero.y <= 0 or hero.y >= h - 1 then hero.dy = -hero.dy end
    torches[1].x = hero.x
    torches[1].y = hero.y
    for _, t in ipairs(torches) do
      local power = t.power
      if t.flicker then power = power * (0.85 + 0.15 * math.sin(f * 0.7 + t.x)) end
      local r = t.radius
      local y0 = math.max(t.y - r, 0)
      local y1 = math.min(t.y + r, h - 1)
      local x0 = math.max(t.x - r, 0)
      local x1 = math.min(t.x + r, w - 1)
      local y = y0
      while y <= y1 do
        local row = light[y + 1]
        local wrow = walls[y + 1]
        local x = x0
        while x <= x1 do
          local dx = (x - t.x) + 0.0
          local dy = (y - t.y) + 0.0
          local d = math.sqrt(dx * dx + dy * dy)
          if d <= r then
            local fall = 1.0 - d / (r + 1.0)
            local add = power * fall * fall
            if wrow[x + 1] then add = add * 0.5 end
            row[x + 1] = math.min(row[x + 1] + add, 1.5)
          end
          x = x + 1
        end
        y = y + 1
      end
    end
    for y = 1, h do
      local row = light[y]
      local srow = seen[y]
      for x = 1, w do
        local v = row[x]
        total = total + v
        if v > 0.35 and not srow[x] then
          srow[x] = true
          lifted = lifted + 1
        end
      end
    end
  end
  return lifted * 1000 + math.tointeger(total // 1)
end
local t0 = os.clock()
local r = run(48, 32, 225)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
