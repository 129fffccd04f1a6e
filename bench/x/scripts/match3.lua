local function roll(rng, n)
  rng.seed = (rng.seed * 1103515245 + 12345) % 2147483648
  return (rng.seed // 65536) % n
end

local function mark(b, marks, n)
  local found = 0
  for y = 1, n do
    local row = b[y]
    local mrow = marks[y]
    local x = 1
    while x <= n do
      local c = row[x]
      local e = x + 1
      while e <= n and row[e] == c do e = e + 1 end
      if e - x >= 3 then
        found = found + 1
        local k = x
        while k < e do
          mrow[k] = true
          k = k + 1
        end
      end
      x = e
    end
  end
  for x = 1, n do
    local y = 1
    while y <= n do
      local c = b[y][x]
      local e = y + 1
      while e <= n and b[e][x] == c do e = e + 1 end
      if e - y >= 3 then
        found = found + 1
        local k = y
        while k < e do
          marks[k][x] = true
          k = k + 1
        end
      end
      y = e
    end
  end
  return found
end

local function collapse(b, marks, n, rng)
  local cleared = 0
  for x = 1, n do
    local to = n
    local y = n
    while y >= 1 do
      if marks[y][x] then
        cleared = cleared + 1
        marks[y][x] = false
      else
        b[to][x] = b[y][x]
        to = to - 1
      end
      y = y - 1
    end
    while to >= 1 do
      b[to][x] = roll(rng, 6)
      to = to - 1
    end
  end
  return cleared
end

local function deal(b, marks, n, rng)
  for y = 1, n do
    local row = b[y]
    for x = 1, n do row[x] = roll(rng, 6) end
  end
  local settled = 0
  while mark(b, marks, n) > 0 do settled = settled + collapse(b, marks, n, rng) end
  return settled
end

local function run(n, moves)
  local rng = {seed = 99}
  local b, marks = {}, {}
  for y = 1, n do
    local row, mrow = {}, {}
    for x = 1, n do
      row[#row + 1] = 0
      mrow[#mrow + 1] = false
    end
    b[#b + 1] = row
    marks[#marks + 1] = mrow
  end
  deal(b, marks, n, rng)
  local fails, deals = 0, 0
  local score, kept, chains = 0, 0, 0
  for m = 0, moves - 1 do
    local x = roll(rng, n) + 1
    local y = roll(rng, n) + 1
    local x2, y2 = x, y
    if m % 2 == 0 then x2 = x % n + 1 else y2 = y % n + 1 end
    local tmp = b[y][x]
    b[y][x] = b[y2][x2]
    b[y2][x2] = tmp
    local runs = mark(b, marks, n)
    if runs == 0 then
      b[y2][x2] = b[y][x]
      b[y][x] = tmp
      fails = fails + 1
      if fails == 40 then
        deal(b, marks, n, rng)
        deals = deals + 1
        fails = 0
      end
    else
      fails = 0
      kept = kept + 1
      local chain = 0
      while runs > 0 do
        chain = chain + 1
        score = score + collapse(b, marks, n, rng) * chain
        runs = mark(b, marks, n)
      end
      if chain > 1 then chains = chains + 1 end
    end
  end
  return score * 1000000000 + kept * 1000000 + chains * 1000 + deals
end
local t0 = os.clock()
local r = run(8, 4000)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
