local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local function sort_tallest(list)
  for i = 2, #list do
    local s = list[i]
    local j = i - 1
    while j >= 1 and (list[j].h < s.h or (list[j].h == s.h and list[j].w < s.w)) do
      list[j + 1] = list[j]
      j = j - 1
    end
    list[j + 1] = s
  end
end

local function pack(sprites, size)
  local shelves = {}
  local page = 0
  local top = 0
  for _, s in ipairs(sprites) do
    local found = nil
    for _, sh in ipairs(shelves) do
      if found == nil and sh.page == page and sh.x + s.w <= size and s.h <= sh.h then found = sh end
    end
    if found == nil then
      if top + s.h > size then
        page = page + 1
        top = 0
      end
      found = {page = page, y = top, h = s.h, x = 0}
      shelves[#shelves + 1] = found
      top = top + s.h
    end
    s.page = found.page
    s.x = found.x
    s.y = found.y
    found.x = found.x + s.w + 1
  end
  return page + 1
end

local function manifest(sprites)
  local lines = {}
  for _, s in ipairs(sprites) do
    lines[#lines + 1] = s.name .. " " .. s.page .. " " .. s.x .. " " .. s.y .. " " .. s.w .. " " .. s.h
  end
  return table.concat(lines, "\n")
end

local function read_manifest(text)
  local out = {}
  local fields = {}
  local word = ""
  local n = #text
  for i = 1, n + 1 do
    local c = "\n"
    if i <= n then c = text:sub(i, i) end
    if c == " " or c == "\n" then
      fields[#fields + 1] = word
      word = ""
      if c == "\n" then
        local nums = {}
        for k = 1, 5 do
          local v = 0
          local digits = fields[k + 1]
          for j = 1, #digits do v = v * 10 + tonumber(digits:sub(j, j)) end
          nums[#nums + 1] = v
        end
        out[#out + 1] = {name = fields[1], page = nums[1], x = nums[2], y = nums[3], w = nums[4], h = nums[5]}
        fields = {}
      end
    else
      word = word .. c
    end
  end
  return out
end

local function run(rounds, count)
  local seed = 9
  local kinds = {"hero", "orc", "tree", "rock", "fx", "ui", "coin"}
  local sprites = {}
  local total = 0
  for r = 0, rounds - 1 do
    for k = 0, count // 4 - 1 do
      seed = lcg(seed)
      sprites[#sprites + 1] = {name = kinds[(seed // 256) % 7 + 1] .. "_" .. (r * 1000 + k), w = 8 + (seed // 4096) % 57,
                               h = 8 + (seed // 65536) % 49, page = 0, x = 0, y = 0}
    end
    while #sprites > count do table.remove(sprites, 1) end
    sort_tallest(sprites)
    local size = 256
    local pages = pack(sprites, size)
    local text = manifest(sprites)
    local back = read_manifest(text)
    local area = 0.0
    local bad = 0
    for i = 1, #back do
      local b = back[i]
      local s = sprites[i]
      if b.name ~= s.name or b.x ~= s.x or b.y ~= s.y or b.page ~= s.page then bad = bad + 1 end
      local u0 = b.x / size
      local v0 = b.y / size
      local u1 = (b.x + b.w) / size
      local v1 = (b.y + b.h) / size
      area = area + (u1 - u0) * (v1 - v0)
    end
    total = total + pages * 100000 + math.floor(area * 1000.0) + #text + bad
    if r % 5 == 4 then
      print("round " .. r .. ": " .. #sprites .. " sprites on " .. pages .. " pages, used " ..
            math.floor(area * 100.0 / pages) .. "%, " .. back[1].name)
    end
  end
  return total
end

local t0 = os.clock()
local r = run(30, 240)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
