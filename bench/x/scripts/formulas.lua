local function isdigit(c) return c >= "0" and c <= "9" end
local function isletter(c) return (c >= "a" and c <= "z") or c == "_" end

local function lex(src)
  local out = {}
  local i = 1
  local n = #src
  while i <= n do
    local c = src:sub(i, i)
    if isdigit(c) then
      local num = ""
      while i <= n and isdigit(src:sub(i, i)) do
        num = num .. src:sub(i, i)
        i = i + 1
      end
      out[#out + 1] = num
    elseif isletter(c) then
      local word = ""
      while i <= n and (isletter(src:sub(i, i)) or isdigit(src:sub(i, i))) do
        word = word .. src:sub(i, i)
        i = i + 1
      end
      out[#out + 1] = word
    else
      if c ~= " " then out[#out + 1] = c end
      i = i + 1
    end
  end
  return out
end

local Parser = {}
Parser.__index = Parser
function Parser.new(toks, stats) return setmetatable({toks = toks, pos = 1, stats = stats}, Parser) end
function Parser:peek()
  if self.pos <= #self.toks then return self.toks[self.pos] end
  return ""
end
function Parser:primary()
  local t = self.toks[self.pos]
  self.pos = self.pos + 1
  if t == "(" then
    local v = self:sum()
    self.pos = self.pos + 1
    return v
  end
  if t == "-" then return 0 - self:primary() end
  if t == "max" or t == "min" then
    self.pos = self.pos + 1
    local a = self:sum()
    self.pos = self.pos + 1
    local b = self:sum()
    self.pos = self.pos + 1
    if t == "max" then return math.max(a, b) end
    return math.min(a, b)
  end
  if isdigit(t:sub(1, 1)) then return math.tointeger(tonumber(t)) end
  if self.stats[t] ~= nil then return self.stats[t] end
  return 0
end
function Parser:product()
  local v = self:primary()
  while self:peek() == "*" or self:peek() == "/" or self:peek() == "%" do
    local op = self:peek()
    self.pos = self.pos + 1
    local r = self:primary()
    if op == "*" then v = v * r elseif r == 0 then v = 0 elseif op == "/" then v = v // r else v = v % r end
  end
  return v
end
function Parser:sum()
  local v = self:product()
  while self:peek() == "+" or self:peek() == "-" do
    local op = self:peek()
    self.pos = self.pos + 1
    local r = self:product()
    if op == "+" then v = v + r else v = v - r end
  end
  return v
end

local function run(units, rounds)
  local formulas = {}
  formulas["hp"] = "base_hp + vit * 12 + level * (4 + vit / 5)"
  formulas["attack"] = "str * 3 + max(dex, str) / 2 + weapon"
  formulas["defense"] = "armor + (vit + level) / 3 - min(2, level)"
  formulas["crit"] = "min(dex * 2 + luck, 75) % 100"
  formulas["speed"] = "100 + dex * 4 - armor / 2"
  local names = {"hp", "attack", "defense", "crit", "speed"}
  local all = {}
  for i = 0, units - 1 do
    all[#all + 1] = {base_hp = 50 + i % 20, vit = 3 + i % 9, level = 1 + i % 30, str = 4 + i % 11, dex = 2 + i % 13,
                     luck = i % 7, weapon = i % 25, armor = 5 + i % 17}
  end
  local total = 0
  for r = 1, rounds do
    for _, u in ipairs(all) do
      u.level = u.level + 1
      for _, name in ipairs(names) do
        local p = Parser.new(lex(formulas[name]), u)
        local v = p:sum()
        u[name] = v
        total = total + v
      end
    end
  end
  return total
end
local t0 = os.clock()
local r = run(60, 12)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
