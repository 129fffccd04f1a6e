local function before(a, b)
  if a.next ~= b.next then return a.next < b.next end
  return a.id < b.id
end

local function push(heap, u)
  heap[#heap + 1] = u
  local i = #heap
  while i > 1 do
    local up = i // 2
    if not before(heap[i], heap[up]) then return i end
    heap[up], heap[i] = heap[i], heap[up]
    i = up
  end
  return 1
end

local function pop(heap)
  local top = heap[1]
  local last = table.remove(heap)
  local n = #heap
  if n == 0 then return top end
  heap[1] = last
  local i = 1
  while true do
    local l = i * 2
    local r = l + 1
    local m = i
    if l <= n and before(heap[l], heap[m]) then m = l end
    if r <= n and before(heap[r], heap[m]) then m = r end
    if m == i then return top end
    heap[m], heap[i] = heap[i], heap[m]
    i = m
  end
end

local function run(count, turns)
  local heap = {}
  for i = 0, count - 1 do
    push(heap, {id = i, next = (i % 13) * 0.5, speed = 0.6 + (i % 7) * 0.15, acted = 0, hp = 30})
  end
  local seed = 21
  local hits = 0
  for k = 0, turns - 1 do
    local u = pop(heap)
    seed = (seed * 1103515245 + 12345) % 2147483648
    u.acted = u.acted + 1
    if seed % 5 == 0 then
      u.hp = u.hp - 3
      hits = hits + 1
    end
    local wait = 1.0 / u.speed
    if u.hp <= 0 then
      u.hp = 30
      wait = wait * 2.0
    end
    u.next = u.next + wait
    push(heap, u)
  end
  local sum = 0
  for _, u in ipairs(heap) do sum = sum + u.acted * (u.id + 1) + u.hp end
  return sum * 100 + hits % 100
end
local t0 = os.clock()
local r = run(300, 15000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
