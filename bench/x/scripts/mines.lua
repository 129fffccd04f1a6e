local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local function neighbours(w, h, i)
  local out = {}
  local x = i % w
  local y = i // w
  for dy = 0, 2 do
    for dx = 0, 2 do
      local nx = x + dx - 1
      local ny = y + dy - 1
      if (dx ~= 1 or dy ~= 1) and nx >= 0 and nx < w and ny >= 0 and ny < h then out[#out + 1] = ny * w + nx end
    end
  end
  return out
end

-- Cells are numbered from 0, as on the board's own grid; the lists are read at cell + 1.
local function open(b, start)
  if b.state[start + 1] ~= "hidden" then return 0 end
  if b.mine[start + 1] then return -1 end
  local queue = {start}
  b.state[start + 1] = "open"
  local head = 1
  local opened = 0
  while head <= #queue do
    local c = queue[head]
    head = head + 1
    opened = opened + 1
    if b.count[c + 1] == 0 then
      local next = b.around[c + 1]
      for _, n in ipairs(next) do
        if b.state[n + 1] == "hidden" then
          b.state[n + 1] = "open"
          queue[#queue + 1] = n
        end
      end
    end
  end
  return opened
end

local function board(w, h, mines, seed)
  local mine, state, count, around = {}, {}, {}, {}
  for i = 0, w * h - 1 do
    mine[i + 1] = false
    state[i + 1] = "hidden"
    count[i + 1] = 0
    around[i + 1] = neighbours(w, h, i)
  end
  local laid = 0
  while laid < mines do
    seed = lcg(seed)
    local at = (seed // 256) % (w * h)
    if not mine[at + 1] and at ~= 0 then
      mine[at + 1] = true
      laid = laid + 1
      local near = around[at + 1]
      for _, n in ipairs(near) do count[n + 1] = count[n + 1] + 1 end
    end
  end
  return {w = w, h = h, mine = mine, state = state, count = count, around = around, seed = seed, safe = w * h - mines}
end

local function play(b)
  local seed = b.seed
  local opened = open(b, 0)
  local flags = 0
  local guesses = 0
  while opened < b.safe do
    local moved = false
    for i = 0, #b.state - 1 do
      if b.state[i + 1] == "open" and b.count[i + 1] > 0 then
        local hidden = 0
        local flagged = 0
        local near = b.around[i + 1]
        for _, n in ipairs(near) do
          local s = b.state[n + 1]
          if s == "hidden" then hidden = hidden + 1 elseif s == "flag" then flagged = flagged + 1 end
        end
        if hidden > 0 and flagged == b.count[i + 1] then
          for _, n in ipairs(near) do
            if b.state[n + 1] == "hidden" then opened = opened + open(b, n) end
          end
          moved = true
        elseif hidden > 0 and hidden + flagged == b.count[i + 1] then
          for _, n in ipairs(near) do
            if b.state[n + 1] == "hidden" then
              b.state[n + 1] = "flag"
              flags = flags + 1
            end
          end
          moved = true
        end
      end
    end
    if not moved then
      local hidden = {}
      for i = 0, #b.state - 1 do
        if b.state[i + 1] == "hidden" then hidden[#hidden + 1] = i end
      end
      seed = lcg(seed)
      guesses = guesses + 1
      local got = open(b, hidden[(seed // 256) % #hidden + 1])
      if got < 0 then return "lost after " .. guesses .. " guesses, " .. opened .. " open, " .. flags .. " flags" end
      opened = opened + got
    end
  end
  return "won with " .. guesses .. " guesses, " .. flags .. " flags"
end

local function run(games)
  local seed = 13
  local won = 0
  for g = 0, games - 1 do
    local b = board(16 + g % 3 * 4, 16, 30 + g % 5 * 4, seed)
    seed = b.seed
    local result = play(b)
    if result:sub(1, 3) == "won" then won = won + 1 end
    if g % 4 == 0 then print("game " .. g .. ": " .. result) end
  end
  return won
end

local t0 = os.clock()
local r = run(70)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
