local W, H = 7, 6
local weights = {3, 4, 5, 7, 5, 4, 3, 4, 6, 8, 10, 8, 6, 4, 5, 8, 11, 13, 11, 8, 5,
                 5, 8, 11, 13, 11, 8, 5, 4, 6, 8, 10, 8, 6, 4, 3, 4, 5, 7, 5, 4, 3}

local function run_of(board, c, r, dc, dr, p)
  local n = 0
  local x, y = c + dc, r + dr
  while x >= 0 and x < W and y >= 0 and y < H and board[y * W + x + 1] == p do
    n = n + 1
    x = x + dc
    y = y + dr
  end
  return n
end

local function wins(board, c, r, p)
  if run_of(board, c, r, 1, 0, p) + run_of(board, c, r, -1, 0, p) >= 3 then return true end
  if run_of(board, c, r, 0, -1, p) >= 3 then return true end
  if run_of(board, c, r, 1, 1, p) + run_of(board, c, r, -1, -1, p) >= 3 then return true end
  if run_of(board, c, r, 1, -1, p) + run_of(board, c, r, -1, 1, p) >= 3 then return true end
  return false
end

local function evaluate(board, p)
  local s = 0
  for i = 1, W * H do
    local v = board[i]
    if v == p then s = s + weights[i] elseif v ~= 0 then s = s - weights[i] end
  end
  return s
end

local function negamax(board, heights, depth, p, stats)
  stats.nodes = stats.nodes + 1
  if depth == 0 then return evaluate(board, p) end
  local best = -100000
  local moved = false
  for c = 0, W - 1 do
    local r = heights[c + 1]
    if r < H then
      moved = true
      local i = r * W + c + 1
      board[i] = p
      heights[c + 1] = r + 1
      local score
      if wins(board, c, r, p) then
        score = 10000 + depth
      else
        score = -negamax(board, heights, depth - 1, 3 - p, stats)
      end
      board[i] = 0
      heights[c + 1] = r
      if score > best then best = score end
    end
  end
  if not moved then return 0 end
  return best
end

local function play(seed, depth, stats)
  local board = {}
  for i = 1, W * H do board[i] = 0 end
  local heights = {0, 0, 0, 0, 0, 0, 0}
  local p = 1
  local moves = ""
  local winner = 0
  for turn = 1, W * H do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local start = (seed // 65536) % W
    local best, pick = -1000000, -1
    for k = 0, W - 1 do
      local c = (start + k) % W
      local r = heights[c + 1]
      if r < H then
        local i = r * W + c + 1
        board[i] = p
        heights[c + 1] = r + 1
        local score
        if wins(board, c, r, p) then score = 10000 + depth else score = -negamax(board, heights, depth - 1, 3 - p, stats) end
        board[i] = 0
        heights[c + 1] = r
        if score > best then
          best = score
          pick = c
        end
      end
    end
    local r = heights[pick + 1]
    board[r * W + pick + 1] = p
    heights[pick + 1] = r + 1
    moves = moves .. pick
    if wins(board, pick, r, p) then
      winner = p
      break
    end
    p = 3 - p
  end
  local names = {"red", "yellow"}
  local who = "nobody"
  if winner > 0 then who = names[winner] end
  print(moves .. " " .. who)
  return seed, winner
end

local function run(games, depth)
  local stats = {nodes = 0}
  local seed = 11
  local tally = {0, 0, 0}
  for g = 1, games do
    local winner
    seed, winner = play(seed, depth, stats)
    tally[winner + 1] = tally[winner + 1] + 1
  end
  return stats.nodes * 1000 + tally[2] * 100 + tally[3] * 10 + tally[1]
end

local t0 = os.clock()
local r = run(6, 3)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
