local function run(bones, verts, frames)
  local parent, length, phase = {}, {}, {}
  for b = 0, bones - 1 do
    if b == 0 then parent[#parent + 1] = -1 else parent[#parent + 1] = (b - 1) // 2 end
    length[#length + 1] = 1.0 + (b % 3) * 0.5
    phase[#phase + 1] = b * 0.37
  end
  local world = {}
  for k = 1, bones * 6 do world[k] = 0.0 end
  local va, vb, vw, vx, vy = {}, {}, {}, {}, {}
  for v = 0, verts - 1 do
    va[#va + 1] = v % bones
    vb[#vb + 1] = (v * 7 + 3) % bones
    vw[#vw + 1] = (v % 10) / 10.0
    vx[#vx + 1] = (v % 5) * 0.2
    vy[#vy + 1] = (v % 7) * 0.1
  end
  local total = 0.0
  for f = 0, frames - 1 do
    local t = f * 0.05
    for b = 0, bones - 1 do
      local a = math.sin(t + phase[b + 1]) * 0.5
      local c = math.cos(a)
      local s = math.sin(a)
      local o = b * 6 + 1
      local p = parent[b + 1]
      if p < 0 then
        world[o] = c
        world[o + 1] = 0.0 - s
        world[o + 2] = 0.0
        world[o + 3] = s
        world[o + 4] = c
        world[o + 5] = 0.0
      else
        local q = p * 6 + 1
        local len = length[p + 1]
        local pa = world[q]
        local pb = world[q + 1]
        local pc = world[q + 2]
        local pd = world[q + 3]
        local pe = world[q + 4]
        local pf = world[q + 5]
        world[o] = pa * c + pb * s
        world[o + 1] = pb * c - pa * s
        world[o + 2] = pa * len + pc
        world[o + 3] = pd * c + pe * s
        world[o + 4] = pe * c - pd * s
        world[o + 5] = pd * len + pf
      end
    end
    for v = 1, verts do
      local i = va[v] * 6 + 1
      local j = vb[v] * 6 + 1
      local w = vw[v]
      local x = vx[v]
      local y = vy[v]
      local ax = world[i] * x + world[i + 1] * y + world[i + 2]
      local ay = world[i + 3] * x + world[i + 4] * y + world[i + 5]
      local bx = world[j] * x + world[j + 1] * y + world[j + 2]
      local by = world[j + 3] * x + world[j + 4] * y + world[j + 5]
      total = total + (ax + (bx - ax) * w) + (ay + (by - ay) * w)
    end
  end
  return math.floor(total * 1000.0)
end
local t0 = os.clock()
local r = run(31, 200, 1000)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
