local function find(parent, i)
  local at = i
  while parent[at + 1] ~= at do
    parent[at + 1] = parent[parent[at + 1] + 1]
    at = parent[at + 1]
  end
  return at
end

local function union(parent, size, a, b)
  local ra = find(parent, a)
  local rb = find(parent, b)
  if ra == rb then return 0 end
  if size[ra + 1] < size[rb + 1] then
    local t = ra
    ra = rb
    rb = t
  end
  parent[rb + 1] = ra
  size[ra + 1] = size[ra + 1] + size[rb + 1]
  return 1
end

local function run(w, turns)
  local cells = w * w
  local owner, parent, size = {}, {}, {}
  for i = 0, cells - 1 do
    local x = i % w
    local y = i // w
    owner[#owner + 1] = (x // 5 + (y // 5) * 3) % 4
    parent[#parent + 1] = i
    size[#size + 1] = 1
  end
  local seed = 5
  local score = 0
  for t = 0, turns - 1 do
    for k = 0, 23 do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local c = (seed // 64) % cells
      local how = (seed // 16) % 4
      if how == 0 then
        owner[c + 1] = (seed // 4) % 4
      elseif how == 1 and c % w > 0 then
        owner[c + 1] = owner[c]
      elseif how == 2 and c >= w then
        owner[c + 1] = owner[c - w + 1]
      elseif c + 1 < cells then
        owner[c + 1] = owner[c + 2]
      end
    end
    for i = 0, cells - 1 do
      parent[i + 1] = i
      size[i + 1] = 1
    end
    local joins = 0
    for i = 0, cells - 1 do
      local o = owner[i + 1]
      if i % w < w - 1 and owner[i + 2] == o then joins = joins + union(parent, size, i, i + 1) end
      if i + w < cells and owner[i + w + 1] == o then joins = joins + union(parent, size, i, i + w) end
    end
    local count = {0, 0, 0, 0}
    local largest = {0, 0, 0, 0}
    for i = 0, cells - 1 do
      if parent[i + 1] == i then
        local o = owner[i + 1]
        count[o + 1] = count[o + 1] + 1
        if size[i + 1] > largest[o + 1] then largest[o + 1] = size[i + 1] end
      end
    end
    for f = 1, 4 do score = score + largest[f] * 3 - count[f] end
    score = score + joins % 7
  end
  return score
end
local t0 = os.clock()
local r = run(24, 240)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
