local W = 40

local function walls(w)
  local g = {}
  for i = 0, w * w - 1 do
    local x = i % w
    local y = i // w
    g[#g + 1] = (x % 8 == 4 and y % 10 ~= 3) or (y % 8 == 6 and x % 9 == 2)
  end
  return g
end

local function push(heap, cost, cell)
  heap[#heap + 1] = {cost, cell}
  local i = #heap - 1
  while i > 0 do
    local parent = (i - 1) // 2
    if heap[parent + 1][1] <= heap[i + 1][1] then break end
    heap[parent + 1], heap[i + 1] = heap[i + 1], heap[parent + 1]
    i = parent
  end
end

local function popMin(heap)
  local top = heap[1]
  local last = table.remove(heap)
  local n = #heap
  if n == 0 then return top end
  heap[1] = last
  local i = 0
  while true do
    local l = i * 2 + 1
    local r = l + 1
    local best = i
    if l < n and heap[l + 1][1] < heap[best + 1][1] then best = l end
    if r < n and heap[r + 1][1] < heap[best + 1][1] then best = r end
    if best == i then break end
    heap[best + 1], heap[i + 1] = heap[i + 1], heap[best + 1]
    i = best
  end
  return top
end

local function search(wall, w, start, goal)
  local cost = {}
  for i = 1, w * w do cost[i] = -1 end
  local heap = {}
  cost[start + 1] = 0
  push(heap, 0, start)
  local gx = goal % w
  local gy = goal // w
  while #heap > 0 do
    local item = popMin(heap)
    local at = item[2]
    if at == goal then return cost[at + 1] end
    local x = at % w
    local y = at // w
    local nextc = cost[at + 1] + 1
    local around = {}
    if x > 0 then around[#around + 1] = at - 1 end
    if x < w - 1 then around[#around + 1] = at + 1 end
    if y > 0 then around[#around + 1] = at - w end
    if y < w - 1 then around[#around + 1] = at + w end
    for _, n in ipairs(around) do
      if not wall[n + 1] and (cost[n + 1] == -1 or nextc < cost[n + 1]) then
        cost[n + 1] = nextc
        push(heap, nextc + math.abs(n % w - gx) + math.abs(n // w - gy), n)
      end
    end
  end
  return -1
end

local function run(searches)
  local g = walls(W)
  local total = 0
  for s = 0, searches - 1 do
    local start = (s * 7) % W
    local goal = W * W - 1 - (s * 5) % W
    total = total + search(g, W, start, goal)
  end
  return total
end
local t0 = os.clock()
local r = run(90)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
