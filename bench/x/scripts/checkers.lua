local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local files = {"a", "b", "c", "d", "e", "f", "g", "h"}
local dirs = {{dr = -1, dc = -1}, {dr = -1, dc = 1}, {dr = 1, dc = -1}, {dr = 1, dc = 1}}
local nodes = 0

local function newBoard()
  local b = {}
  for r = 0, 7 do
    local row = {}
    for c = 0, 7 do
      if (r + c) % 2 == 1 and r < 3 then row[#row + 1] = "b"
      elseif (r + c) % 2 == 1 and r > 4 then row[#row + 1] = "w"
      else row[#row + 1] = "." end
    end
    b[#b + 1] = row
  end
  return b
end

local function mine(p, side) return p == side or p == side:upper() end

local function forward(side)
  if side == "w" then return -1 end
  return 1
end

local function other(side)
  if side == "w" then return "b" end
  return "w"
end

local function square(sq) return files[sq % 8 + 1] .. (8 - sq // 8) end

local function copy(list)
  local out = {}
  for i, v in ipairs(list) do out[i] = v end
  return out
end

local function jumps(b, side, r, c, piece, path, taken, out)
  local more = false
  for _, d in ipairs(dirs) do
    repeat
      if piece == side and d.dr ~= forward(side) then break end
      local lr = r + 2 * d.dr
      local lc = c + 2 * d.dc
      if lr < 0 or lr > 7 or lc < 0 or lc > 7 then break end
      local mr = r + d.dr
      local mc = c + d.dc
      local mid = b[mr + 1][mc + 1]
      if mid == "." or mine(mid, side) or b[lr + 1][lc + 1] ~= "." then break end
      b[mr + 1][mc + 1] = "."
      b[r + 1][c + 1] = "."
      b[lr + 1][lc + 1] = piece
      path[#path + 1] = lr * 8 + lc
      taken[#taken + 1] = {r = mr, c = mc, p = mid}
      jumps(b, side, lr, lc, piece, path, taken, out)
      taken[#taken] = nil
      path[#path] = nil
      b[lr + 1][lc + 1] = "."
      b[r + 1][c + 1] = piece
      b[mr + 1][mc + 1] = mid
      more = true
    until true
  end
  if not more and #taken > 0 then
    out[#out + 1] = {from = path[1], to = path[#path], path = copy(path), taken = copy(taken), piece = piece}
  end
end

local function moves(b, side)
  local out = {}
  for r = 0, 7 do
    for c = 0, 7 do
      local p = b[r + 1][c + 1]
      if mine(p, side) then jumps(b, side, r, c, p, {r * 8 + c}, {}, out) end
    end
  end
  if #out > 0 then return out end
  for r = 0, 7 do
    for c = 0, 7 do
      local p = b[r + 1][c + 1]
      if mine(p, side) then
        for _, d in ipairs(dirs) do
          if not (p == side and d.dr ~= forward(side)) then
            local tr = r + d.dr
            local tc = c + d.dc
            if tr >= 0 and tr <= 7 and tc >= 0 and tc <= 7 and b[tr + 1][tc + 1] == "." then
              out[#out + 1] = {from = r * 8 + c, to = tr * 8 + tc, path = {r * 8 + c, tr * 8 + tc}, taken = {}, piece = p}
            end
          end
        end
      end
    end
  end
  return out
end

local function apply(b, m)
  b[m.from // 8 + 1][m.from % 8 + 1] = "."
  for _, t in ipairs(m.taken) do b[t.r + 1][t.c + 1] = "." end
  local p = m.piece
  local tr = m.to // 8
  if p == "w" and tr == 0 then p = "W" elseif p == "b" and tr == 7 then p = "B" end
  b[tr + 1][m.to % 8 + 1] = p
end

local function undo(b, m)
  b[m.to // 8 + 1][m.to % 8 + 1] = "."
  for _, t in ipairs(m.taken) do b[t.r + 1][t.c + 1] = t.p end
  b[m.from // 8 + 1][m.from % 8 + 1] = m.piece
end

local function evaluate(b, side)
  local score = 0
  for r = 0, 7 do
    local row = b[r + 1]
    for c = 0, 7 do
      local p = row[c + 1]
      if p ~= "." then
        local v = 0
        if p == "w" then v = 100 + (7 - r) * 3 elseif p == "b" then v = -100 - r * 3 elseif p == "W" then v = 170 else v = -170 end
        if c == 0 or c == 7 then
          if v > 0 then v = v - v // 20 else v = v + (0 - v) // 20 end
        end
        score = score + v
      end
    end
  end
  if side == "b" then return 0 - score end
  return score
end

local function search(b, side, depth, alpha, beta)
  nodes = nodes + 1
  if depth == 0 then return evaluate(b, side) end
  local ms = moves(b, side)
  if #ms == 0 then return -10000 - depth end
  for _, m in ipairs(ms) do
    apply(b, m)
    local v = 0 - search(b, other(side), depth - 1, 0 - beta, 0 - alpha)
    undo(b, m)
    if v > alpha then alpha = v end
    if alpha >= beta then return alpha end
  end
  return alpha
end

local function describe(m)
  local s = square(m.path[1])
  local sep = "-"
  if #m.taken > 0 then sep = "x" end
  for i = 0, #m.path - 2 do s = s .. sep .. square(m.path[i + 2]) end
  return s
end

local function play(game, seed)
  local b = newBoard()
  local side = "w"
  local ply = 0
  local last = ""
  while ply < 50 do
    local ms = moves(b, side)
    if #ms == 0 then
      print("game " .. game .. ": " .. side .. " has no move at ply " .. ply .. " after " .. last)
      return evaluate(b, "w")
    end
    local pick = ms[1]
    if ply < 4 then
      seed = lcg(seed)
      pick = ms[(seed // 65536) % #ms + 1]
    else
      local best = -100000
      local depth = 2
      if side == "b" then depth = 1 + game % 2 end
      for _, m in ipairs(ms) do
        apply(b, m)
        local v = 0 - search(b, other(side), depth, -100000, 100000)
        undo(b, m)
        if v > best then
          best = v
          pick = m
        end
      end
    end
    apply(b, pick)
    last = describe(pick)
    if ply % 20 == 19 then print("game " .. game .. " ply " .. (ply + 1) .. ": " .. side .. " " .. last .. " eval " .. evaluate(b, "w") .. " nodes " .. nodes) end
    side = other(side)
    ply = ply + 1
  end
  print("game " .. game .. ": drawn at ply " .. ply)
  return evaluate(b, "w")
end

local t0 = os.clock()
local total = 0
for g = 0, 1 do total = total * 1000 + play(g, 17 + g * 31) end
print("total " .. total .. " nodes " .. nodes)
local t1 = os.clock()
print(string.format("%.9f", t1 - t0))
