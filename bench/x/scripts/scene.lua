local function build(depth, width, seed, id)
  local children = {}
  if depth > 0 then
    for i = 0, width - 1 do children[#children + 1] = build(depth - 1, width, (seed * 7 + i * 3) % 10007, id * width + i + 1) end
  end
  return {x = seed % 13, y = seed % 11, scale = 1 + seed % 2, id = id, children = children}
end

local function draw(node, px, py, ps)
  local x = px + node.x * ps
  local y = py + node.y * ps
  local s = ps * node.scale
  local sum = (x * 3 + y * 5 + s + node.id) % 1000
  for _, c in ipairs(node.children) do sum = sum + draw(c, x, y, s) end
  return sum
end

local function inside(node, px, py, ps, box)
  local x = px + node.x * ps
  local y = py + node.y * ps
  local n = 0
  if x < box and y < box then n = 1 end
  for _, c in ipairs(node.children) do n = n + inside(c, x, y, ps * node.scale, box) end
  return n
end

local function run(frames)
  local root = build(6, 4, 1, 0)
  local total = 0
  local frame = 0
  while frame < frames do
    total = total + draw(root, frame % 7, frame % 5, 1)
    if frame % 4 == 0 then total = total + inside(root, 0, 0, 1, 200 + frame % 300) end
    frame = frame + 1
  end
  return total
end
local t0 = os.clock()
local r = run(56)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
