local shapes = {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 0}, {2, 0}, {1, 1}},
                {{0, 0}, {1, 0}, {2, 0}, {2, 1}}, {{0, 0}, {1, 0}, {2, 0}, {0, 1}}, {{0, 0}, {1, 0}, {1, 1}, {2, 1}},
                {{1, 0}, {2, 0}, {0, 1}, {1, 1}}}

local function rotate(cells)
  local out = {}
  local minx, miny = 99, 99
  for _, c in ipairs(cells) do
    local x = 3 - c[2]
    local y = c[1]
    if x < minx then minx = x end
    if y < miny then miny = y end
    out[#out + 1] = {x, y}
  end
  for _, c in ipairs(out) do
    c[1] = c[1] - minx
    c[2] = c[2] - miny
  end
  return out
end

local function fits(board, cells, px, py, w, h)
  for _, c in ipairs(cells) do
    local x = px + c[1]
    local y = py + c[2]
    if x < 0 or x >= w or y >= h then return false end
    if y >= 0 and board[y + 1][x + 1] ~= 0 then return false end
  end
  return true
end

local function contains(list, v)
  for _, x in ipairs(list) do
    if x == v then return true end
  end
  return false
end

local function score(board, w, h)
  local holes, height, bump = 0, 0, 0
  local last = -1
  for x = 0, w - 1 do
    local top = h
    local y = 0
    while y < h do
      if board[y + 1][x + 1] ~= 0 then
        if top == h then top = y end
      elseif top < h then holes = holes + 1 end
      y = y + 1
    end
    height = height + (h - top)
    if last >= 0 then bump = bump + math.abs(last - top) end
    last = top
  end
  local full = 0
  for _, row in ipairs(board) do
    if not contains(row, 0) then full = full + 1 end
  end
  return full * 760 - height * 51 - holes * 356 - bump * 18
end

local function run(pieces)
  local w, h = 10, 20
  local board = {}
  for y = 1, h do
    local row = {}
    for x = 1, w do row[#row + 1] = 0 end
    board[#board + 1] = row
  end
  local turns = {}
  for _, s in ipairs(shapes) do
    local all = {s}
    for r = 1, 3 do all[#all + 1] = rotate(all[#all]) end
    turns[#turns + 1] = all
  end
  local seed = 1
  local cleared, games = 0, 0
  for p = 0, pieces - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local kind = (seed // 65536) % 7
    local best = -1000000
    local bestCells = {}
    local bestX, bestY = 0, 0
    for _, cells in ipairs(turns[kind + 1]) do
      for px = 0, w - 1 do
        if fits(board, cells, px, 0, w, h) then
          local py = 0
          while fits(board, cells, px, py + 1, w, h) do py = py + 1 end
          for _, c in ipairs(cells) do board[py + c[2] + 1][px + c[1] + 1] = kind + 1 end
          local s = score(board, w, h)
          for _, c in ipairs(cells) do board[py + c[2] + 1][px + c[1] + 1] = 0 end
          if s > best then
            best = s
            bestCells = cells
            bestX = px
            bestY = py
          end
        end
      end
    end
    if #bestCells == 0 then
      games = games + 1
      for _, row in ipairs(board) do
        for x = 1, w do row[x] = 0 end
      end
    else
      for _, c in ipairs(bestCells) do board[bestY + c[2] + 1][bestX + c[1] + 1] = kind + 1 end
      local kept = {}
      for _, row in ipairs(board) do
        if contains(row, 0) then kept[#kept + 1] = row end
      end
      local gone = h - #kept
      cleared = cleared + gone
      local fresh = {}
      for k = 1, gone do
        local row = {}
        for x = 1, w do row[#row + 1] = 0 end
        fresh[#fresh + 1] = row
      end
      for _, row in ipairs(kept) do fresh[#fresh + 1] = row end
      board = fresh
    end
  end
  local filled = 0
  for _, row in ipairs(board) do
    for _, v in ipairs(row) do
      if v ~= 0 then filled = filled + 1 end
    end
  end
  return cleared * 1000000 + games * 1000 + filled
end
local t0 = os.clock()
local r = run(80)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
