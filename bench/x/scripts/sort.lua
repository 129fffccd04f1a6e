local function make_list(count)
  local items = {}
  local seed = 42
  local i = 0
  while i < count do
    seed = (seed * 1103515245 + 12345) % 2147483648
    items[i] = seed
    i = i + 1
  end
  return items
end

local function sort(a, lo, hi)
  if lo >= hi then return end
  local pivot = a[(lo + hi) // 2]
  local i, j = lo, hi
  while i <= j do
    while a[i] < pivot do i = i + 1 end
    while a[j] > pivot do j = j - 1 end
    if i <= j then
      local t = a[i]
      a[i] = a[j]
      a[j] = t
      i = i + 1
      j = j - 1
    end
  end
  sort(a, lo, j)
  sort(a, i, hi)
end

local function run(count)
  local items = make_list(count)
  sort(items, 0, count - 1)
  local bad = 0
  local k = 1
  while k < count do
    if items[k - 1] > items[k] then bad = bad + 1 end
    k = k + 1
  end
  return items[0] + items[count - 1] + bad
end

local t0 = os.clock()
local r = run(30000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
