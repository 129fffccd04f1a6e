local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local function wrap(text, width)
  local lines = {}
  local row = ""
  for word in text:gmatch("%S+") do
    if row == "" then
      row = word
    elseif #row + 1 + #word > width then
      lines[#lines + 1] = row
      row = word
    else
      row = row .. " " .. word
    end
  end
  if row ~= "" then lines[#lines + 1] = row end
  return lines
end

local pauses = {["."] = 8, [","] = 4, ["!"] = 10, ["?"] = 10, [";"] = 5}

local function show(lines, rows, seed, stats)
  local first = 1
  while first <= #lines do
    local page = {}
    for i = first, math.min(first + rows - 1, #lines) do page[#page + 1] = lines[i] end
    local shown = {}
    for i = 1, #page do shown[i] = "" end
    local row, col = 1, 0
    local wait = 0
    local held = 0
    while row <= #page do
      stats.frames = stats.frames + 1
      seed = lcg(seed)
      if (seed // 256) % 97 == 0 then
        for i = row, #page do shown[i] = page[i] end
        stats.skips = stats.skips + 1
        row = #page + 1
      elseif wait > 0 then
        wait = wait - 1
      else
        local line = page[row]
        for k = 1, 2 do
          if col < #line then
            col = col + 1
            local c = line:sub(col, col)
            shown[row] = shown[row] .. c
            if c ~= " " and col % 3 == 0 then stats.blips = stats.blips + 1 end
            local p = pauses[c]
            if p ~= nil then
              wait = p
              break
            end
          end
        end
        if col >= #line then
          row = row + 1
          col = 0
        end
      end
      local drawn = 0
      for i = 1, #shown do drawn = drawn + #shown[i] end
      stats.drawn = stats.drawn + drawn
    end
    while held < 20 do
      stats.frames = stats.frames + 1
      held = held + 1
      seed = lcg(seed)
      if (seed // 256) % 5 == 0 then break end
    end
    stats.pages = stats.pages + 1
    first = first + rows
  end
  return seed
end

local function run(talks, width)
  local speakers = {"Mira", "Old Tom", "Captain Vey", "the Stranger"}
  local phrases = {"The road north is closed,", "and the bridge fell last winter.", "Have you seen my brother?",
                   "He went to the mines; he never came back!", "Take this lantern, friend.", "It is dark where you are going.",
                   "Bring me three wolf pelts", "and I will pay in silver.", "Why would I trust you?", "The king is dead, long live the king!"}
  local stats = {frames = 0, skips = 0, blips = 0, drawn = 0, pages = 0}
  local seed = 23
  local longest = ""
  for t = 0, talks - 1 do
    local who = speakers[t % 4 + 1]
    local text = who .. ":"
    seed = lcg(seed)
    local count = 3 + (seed // 256) % 4
    for k = 1, count do
      seed = lcg(seed)
      text = text .. " " .. phrases[(seed // 65536) % 10 + 1]
    end
    local lines = wrap(text, width + t % 5)
    for _, l in ipairs(lines) do
      if #l > #longest then longest = l end
    end
    seed = show(lines, 3, seed, stats)
  end
  print(longest)
  print("pages " .. stats.pages .. ", skips " .. stats.skips .. ", blips " .. stats.blips)
  return stats.frames * 100000000 + stats.drawn
end

local t0 = os.clock()
local r = run(1200, 26)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
