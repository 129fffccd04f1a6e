local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local kinds = {
  turnip = {days = 4, price = 12, seasons = "spring autumn", water = 2},
  potato = {days = 6, price = 20, seasons = "spring", water = 2},
  melon = {days = 9, price = 55, seasons = "summer", water = 3},
  corn = {days = 8, price = 30, seasons = "summer autumn", water = 2},
  pumpkin = {days = 11, price = 80, seasons = "autumn", water = 3},
  berry = {days = 5, price = 16, seasons = "summer", water = 1},
}
local kind_names = {"turnip", "potato", "melon", "corn", "pumpkin", "berry"}
local seasons = {"spring", "summer", "autumn", "winter"}
local stages = {"seed", "sprout", "young", "grown", "ripe"}

local function fill(template, day, season, crop, n)
  local s = template:gsub("{day}", tostring(day))
  s = s:gsub("{season}", season)
  s = s:gsub("{crop}", crop)
  s = s:gsub("{n}", tostring(n))
  return s
end

local function stage_of(plot)
  local k = kinds[plot.crop]
  local s = plot.growth * 4 // k.days
  if s > 4 then s = 4 end
  return stages[s + 1]
end

local function pick(season, roll)
  local fits = {}
  for _, name in ipairs(kind_names) do
    if kinds[name].seasons:find(season, 1, true) then fits[#fits + 1] = name end
  end
  if #fits == 0 then return "" end
  return fits[roll % #fits + 1]
end

local function run(years, plots)
  local seed = 21
  local field = {}
  for i = 1, plots do field[i] = {crop = "", growth = 0, dry = 0, ripe = 0, stage = "empty"} end
  local barn = {}
  local prices = {}
  for _, name in ipairs(kind_names) do
    barn[name] = 0
    prices[name] = kinds[name].price
  end
  local diary = {}
  local gold = 100
  local rotted = 0
  local day = 0
  for y = 0, years - 1 do
    for s = 1, 4 do
      local season = seasons[s]
      for d = 0, 27 do
        day = day + 1
        seed = lcg(seed)
        local rain = (seed // 256) % 4 == 0
        local budget = 40
        for _, plot in ipairs(field) do
          if plot.crop == "" then
            seed = lcg(seed)
            local crop = pick(season, seed // 65536)
            if crop ~= "" and gold >= 2 then
              plot.crop = crop
              plot.growth = 0
              plot.dry = 0
              plot.ripe = 0
              gold = gold - 2
            end
          else
            local k = kinds[plot.crop]
            local wet = rain
            if not wet and budget > 0 and plot.dry + 1 >= k.water then
              budget = budget - 1
              wet = true
            end
            if season == "winter" and not k.seasons:find("winter", 1, true) then wet = false end
            if wet then
              plot.dry = 0
              if plot.growth < k.days then plot.growth = plot.growth + 1 else plot.ripe = plot.ripe + 1 end
            else
              plot.dry = plot.dry + 1
            end
            local stage = stage_of(plot)
            if stage ~= plot.stage and stage == "ripe" then
              diary[#diary + 1] = fill("Day {day} ({season}): the {crop} is ripe", day, season, plot.crop, 0)
            end
            plot.stage = stage
            if stage == "ripe" and (seed // 16) % 3 ~= 0 then
              local n = 1 + (seed // 1024) % 3
              barn[plot.crop] = barn[plot.crop] + n
              diary[#diary + 1] = fill("Day {day} ({season}): picked {n} {crop}", day, season, plot.crop, n)
              plot.crop = ""
              plot.stage = "empty"
            elseif plot.dry > 4 or plot.ripe > 3 then
              rotted = rotted + 1
              diary[#diary + 1] = fill("Day {day} ({season}): lost the {crop}", day, season, plot.crop, 0)
              plot.crop = ""
              plot.stage = "empty"
            end
          end
        end
        if d % 7 == 6 then
          for _, name in ipairs(kind_names) do
            seed = lcg(seed)
            local base = kinds[name].price
            prices[name] = base * (80 + (seed // 256) % 50) // 100
            if barn[name] > 0 and prices[name] >= base then
              gold = gold + barn[name] * prices[name]
              diary[#diary + 1] = fill("Day {day} ({season}): sold {n} {crop}", day, season, name, barn[name])
              barn[name] = 0
            end
          end
        end
      end
    end
    print("year " .. (y + 1) .. ": gold " .. gold .. ", rotted " .. rotted .. ", " .. #diary .. " notes")
  end
  local chars = 0
  for _, line in ipairs(diary) do chars = chars + #line end
  print(diary[#diary])
  return gold * 1000 + chars % 1000
end

local t0 = os.clock()
local r = run(6, 120)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
