local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local function overlaps(x, y, w, h, b)
  return x < b.x + b.w and x + w > b.x and y < b.y + b.h and y + h > b.y
end

local function solid_at(tiles, x, y)
  for _, t in ipairs(tiles) do
    if t.kind == "solid" and x >= t.x and x < t.x + t.w and y >= t.y and y < t.y + t.h then return true end
  end
  return false
end

local Body = {}
Body.__index = Body

function Body:think(tiles, roll) end
function Body:bumped() self.bumps = self.bumps + 1 end

function Body:move_x(tiles, dt)
  self.x = self.x + self.vx * dt
  for _, t in ipairs(tiles) do
    if t.kind == "solid" and overlaps(self.x, self.y, self.w, self.h, t) then
      if self.vx > 0.0 then self.x = t.x - self.w else self.x = t.x + t.w end
      self.vx = 0.0
      self:bumped()
    end
  end
end

function Body:move_y(tiles, dt)
  self.vy = self.vy + 900.0 * dt
  if self.vy > 600.0 then self.vy = 600.0 end
  self.y = self.y + self.vy * dt
  local touched = ""
  if self.vy > 0.0 then self.state = "fall" end
  for _, t in ipairs(tiles) do
    if overlaps(self.x, self.y, self.w, self.h, t) then
      if t.kind == "solid" then
        if self.vy > 0.0 then
          self.y = t.y - self.h
          self.state = "ground"
        else
          self.y = t.y + t.h
        end
        self.vy = 0.0
      else
        touched = t.kind
        self.hit = t
      end
    end
  end
  if self.y > 400.0 then touched = "pit" end
  return touched
end

function Body:respawn()
  self.x = self.start_x
  self.y = self.start_y
  self.vx = 0.0
  self.vy = 0.0
  self.state = "fall"
end

local Player = setmetatable({}, {__index = Body})
Player.__index = Player
function Player.new(x, y)
  return setmetatable({name = "hero", x = x, y = y, w = 12.0, h = 20.0, vx = 0.0, vy = 0.0, state = "fall",
                       bumps = 0, start_x = x, start_y = y, coins = 0, deaths = 0, jumps = 0}, Player)
end
function Player:think(tiles, roll)
  if roll % 7 ~= 0 then self.vx = 150.0 elseif roll % 3 == 0 then self.vx = -80.0 else self.vx = 0.0 end
  if self.state == "ground" and (roll // 8) % 5 == 0 then
    self.vy = -300.0
    self.state = "jump"
    self.jumps = self.jumps + 1
  end
end

local Walker = setmetatable({}, {__index = Body})
Walker.__index = Walker
function Walker.new(name, x, y)
  return setmetatable({name = name, x = x, y = y, w = 14.0, h = 14.0, vx = 0.0, vy = 0.0, state = "fall",
                       bumps = 0, start_x = x, start_y = y, dir = 1}, Walker)
end
function Walker:bumped()
  self.bumps = self.bumps + 1
  self.dir = -self.dir
end
function Walker:think(tiles, roll)
  if self.state == "ground" then
    local ahead = self.x + self.w + 1.0
    if self.dir < 0 then ahead = self.x - 1.0 end
    if not solid_at(tiles, ahead, self.y + self.h + 2.0) then self.dir = -self.dir end
  end
  self.vx = 60.0 * self.dir
end

local function level(seed, count)
  local tiles = {}
  local x = 0.0
  for i = 0, count - 1 do
    seed = lcg(seed)
    local w = 64.0 + (seed // 256) % 6 * 32.0
    tiles[#tiles + 1] = {kind = "solid", x = x, y = 300.0, w = w, h = 40.0}
    if (seed // 4096) % 3 == 0 then
      tiles[#tiles + 1] = {kind = "solid", x = x + 16.0, y = 200.0 + (seed // 65536) % 3 * 20.0, w = 48.0, h = 12.0}
    end
    if (seed // 8192) % 4 == 1 then tiles[#tiles + 1] = {kind = "spike", x = x + w / 2.0, y = 290.0, w = 10.0, h = 10.0} end
    if (seed // 512) % 2 == 0 then tiles[#tiles + 1] = {kind = "coin", x = x + 20.0, y = 284.0, w = 8.0, h = 8.0} end
    x = x + w
    if (seed // 1024) % 4 == 0 then x = x + 40.0 end
  end
  return tiles
end

local function run(frames)
  local seed = 7
  local tiles = level(seed, 30)
  local hero = Player.new(10.0, 250.0)
  local bodies = {hero}
  for i = 0, 7 do bodies[#bodies + 1] = Walker.new("w" .. i, 100.0 + i * 170.0, 250.0) end
  local dt = 1.0 / 60.0
  for f = 0, frames - 1 do
    for _, b in ipairs(bodies) do
      seed = lcg(seed)
      b:think(tiles, seed // 65536)
      b:move_x(tiles, dt)
      local touched = b:move_y(tiles, dt)
      if touched == "pit" or (touched == "spike" and b == hero) then
        if b == hero then hero.deaths = hero.deaths + 1 end
        b:respawn()
      elseif touched == "coin" and b == hero then
        hero.coins = hero.coins + 1
        hero.hit.kind = "taken"
        hero.start_x = hero.x
        hero.start_y = hero.y - 30.0
        if hero.coins % 4 == 0 then print("coins " .. hero.coins .. " at frame " .. f) end
      end
    end
  end
  local bumps = 0
  local sum = 0.0
  for _, b in ipairs(bodies) do
    bumps = bumps + b.bumps
    sum = sum + b.x + b.y
  end
  print("coins " .. hero.coins .. " jumps " .. hero.jumps .. " deaths " .. hero.deaths .. " bumps " .. bumps)
  return math.floor(sum)
end

local t0 = os.clock()
local r = run(500)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
