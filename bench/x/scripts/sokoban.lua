local level = {
  "##########",
  "#   .#   #",
  "# $  # $ #",
  "#  #   . #",
  "# $@ $## #",
  "#. #   $ #",
  "#   . .  #",
  "##########"
}
local dirs = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}}

-- tiles are kept 0-based, as positions y * w + x
local function load(rows)
  local tiles = {}
  local w = #rows[1]
  local player = 0
  for y = 0, #rows - 1 do
    local row = rows[y + 1]
    for x = 0, w - 1 do
      local c = row:sub(x + 1, x + 1)
      if c == "@" then
        player = y * w + x
        c = " "
      end
      tiles[y * w + x] = c
    end
  end
  return {tiles = tiles, w = w, player = player, undo = {}, moves = 0, pushes = 0}
end

local function isBox(c) return c == "$" or c == "*" end
local function isFree(c) return c == " " or c == "." end

local function move(g, d)
  local t = g.tiles
  local step = dirs[d + 1][1] + dirs[d + 1][2] * g.w
  local to = g.player + step
  local there = t[to]
  if isFree(there) then
    g.undo[#g.undo + 1] = {dir = d, pushed = false}
    g.player = to
    g.moves = g.moves + 1
    return true
  end
  if isBox(there) and isFree(t[to + step]) then
    if t[to + step] == "." then t[to + step] = "*" else t[to + step] = "$" end
    if there == "*" then t[to] = "." else t[to] = " " end
    g.undo[#g.undo + 1] = {dir = d, pushed = true}
    g.player = to
    g.moves = g.moves + 1
    g.pushes = g.pushes + 1
    return true
  end
  return false
end

local function undo(g)
  local last = table.remove(g.undo)
  local t = g.tiles
  local step = dirs[last.dir + 1][1] + dirs[last.dir + 1][2] * g.w
  local from = g.player - step
  if last.pushed then
    local box = g.player + step
    if t[box] == "*" then t[box] = "." else t[box] = " " end
    if t[g.player] == "." then t[g.player] = "*" else t[g.player] = "$" end
  end
  g.player = from
end

local function stuck(g, at)
  local t = g.tiles
  if t[at] ~= "$" then return false end
  local up = t[at - g.w] == "#"
  local down = t[at + g.w] == "#"
  local left = t[at - 1] == "#"
  local right = t[at + 1] == "#"
  return (up or down) and (left or right)
end

local function placed(g)
  local n = 0
  for i = 0, #g.tiles do
    if g.tiles[i] == "*" then n = n + 1 end
  end
  return n
end

local function run(games, steps)
  local sum = 0
  local seed = 11
  for k = 1, games do
    local g = load(level)
    local best, undone = 0, 0
    for s = 0, steps - 1 do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local d = (seed // 65536) % 4
      if move(g, d) then
        local ahead = g.player + dirs[d + 1][1] + dirs[d + 1][2] * g.w
        if stuck(g, ahead) or (seed // 4096) % 23 == 0 then
          undo(g)
          undone = undone + 1
        end
      end
      if s % 50 == 49 then
        local p = placed(g)
        if p > best then best = p end
        if p < best and #g.undo > 0 then
          local back = math.min(#g.undo, 5)
          for b = 1, back do undo(g) end
          undone = undone + back
        end
      end
    end
    sum = sum + best * 1000 + g.moves + g.pushes * 3 + undone * 7 + #g.undo + g.player
  end
  return sum
end
local t0 = os.clock()
local r = run(130, 1200)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
