-- Settings database (local_sett.sqlite): countries, currencies, client and post
-- templates with their field dictionaries, the mail tables, the statistics search
-- journal and favourites. It holds the user's own data and is never replaced once
-- present. Yes/No columns are INTEGER 0/1; dates and times are ISO text.

-- Countries. Id is stored by other tables and requests (a post reply's country).
CREATE TABLE IF NOT EXISTS CountryVed (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  NameCountry TEXT,       -- Russian short name
  FullCountry TEXT,       -- Russian full name
  EnglCountry TEXT,       -- English name
  Alpha2 TEXT,            -- ISO 3166-1 alpha-2
  Alpha3 TEXT,            -- ISO 3166-1 alpha-3
  Iso TEXT,               -- ISO 3166-1 numeric
  PartWorld TEXT,         -- part of the world
  LocationContry TEXT     -- location
);

-- Currencies. Lists are ordered by ChastoIspolsuemye, then Osnovnaya.
CREATE TABLE IF NOT EXISTS CountryVal (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  NameValuta TEXT,        -- name of the currency
  BukvKodValuta TEXT,     -- ISO 4217 letter code
  ChastoIspolsuemye INTEGER,  -- first sort key: frequently used currencies first
  Osnovnaya INTEGER           -- second sort key
);

-- Client templates: one row per template, thirteen column rows per template.
CREATE TABLE IF NOT EXISTS ShablonsClient (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  ShablonNames TEXT,
  DateShablon TEXT,       -- creation time
  IdClients TEXT,         -- the client's id in the clients directory
  IdGlobal TEXT,          -- the service's id of the template; null or empty until uploaded
  DelTrue INTEGER NOT NULL DEFAULT 0   -- soft delete
);

CREATE TABLE IF NOT EXISTS ShablonsColsClient (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  IdShablonClient INTEGER,  -- ShablonsClient.Id
  IdDetails INTEGER,        -- field code 1 to 13
  ValueDetail INTEGER,      -- column number, or a list index for codes 11 and 12
  TextDatail TEXT           -- header text of the column
);
CREATE INDEX IF NOT EXISTS ShablonsColsClient_template ON ShablonsColsClient (IdShablonClient);

-- Field dictionary of client templates (codes 1 to 13).
CREATE TABLE IF NOT EXISTS DetailClients (
  Id INTEGER PRIMARY KEY,
  NameDetails TEXT
);

-- Post templates: one row per template, one column row per field code.
CREATE TABLE IF NOT EXISTS ShablonsPost (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  IdPost TEXT,            -- the post's id in the posts directory, compared as text
  DateShablon TEXT,
  ShablonNames TEXT,
  FileExcel TEXT,         -- "exlpost" + Id + "." + extension; empty until copied
  DelTrue INTEGER NOT NULL DEFAULT 0,  -- soft delete
  IdGlobal TEXT           -- the service's id of the template; empty until uploaded
);

CREATE TABLE IF NOT EXISTS ShablonsCols (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  IdShablonPost INTEGER,  -- ShablonsPost.Id
  IdDetails INTEGER,      -- field code 1 to 12
  ValueDetails INTEGER,   -- column number (0 = none), or the form index for codes 10 and 11
  TextDatail TEXT         -- header text (row 1 of the template workbook)
);
CREATE INDEX IF NOT EXISTS ShablonsCols_template ON ShablonsCols (IdShablonPost);

-- Field dictionary of post templates (codes 1 to 12).
CREATE TABLE IF NOT EXISTS DetailZapros (
  Id INTEGER PRIMARY KEY,
  NameDetails TEXT
);

-- Letters from posts; ReadMailClient holds client letters and other letters.
CREATE TABLE IF NOT EXISTS ReadMailPost (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  UID TEXT,               -- Message-ID in angle brackets: the key of a letter
  Email TEXT,             -- the post address the sender matched
  DateIn TEXT,            -- when the row was written
  TemaMail TEXT,          -- subject
  DateMail TEXT,          -- the letter's Date in local time; 1899-12-30 when unusable
  IdPost TEXT,            -- the post's id on the service
  TextMail TEXT,          -- the cleaned text
  NameMail VARCHAR(255) NULL DEFAULT NULL,  -- the sender's display name
  MailDown INTEGER NOT NULL DEFAULT 0,      -- 1 once the letter and its attachments are stored
  ReadMail INTEGER NOT NULL DEFAULT 0,      -- opened by the user
  DeleteMail INTEGER NOT NULL DEFAULT 0     -- deleted from the list (hidden, kept)
);
CREATE INDEX IF NOT EXISTS ReadMailPost_uid ON ReadMailPost (UID);

CREATE TABLE IF NOT EXISTS ReadMailClient (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  UID TEXT,
  Email TEXT,
  DateIn TEXT,
  TemaMail TEXT,
  DateMail TEXT,
  IdClient TEXT,          -- the client's id on the service; null for other letters
  TextMail TEXT,
  NameMail VARCHAR(255) NULL DEFAULT NULL,
  MailDown INTEGER NOT NULL DEFAULT 0,
  ReadMail INTEGER NOT NULL DEFAULT 0,
  DeleteMail INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS ReadMailClient_uid ON ReadMailClient (UID);

-- Attachments of post letters and of client letters.
CREATE TABLE IF NOT EXISTS MailPostAttach (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  FileName TEXT,          -- the saved file's name, no folder
  MailDown INTEGER NOT NULL DEFAULT 0,
  IdReadMailPost INTEGER, -- ReadMailPost.Id
  ExecuteFile INTEGER NOT NULL DEFAULT 0,  -- processed (or needs no processing)
  Koments TEXT            -- "Ok" or the failure text of the processing
);
CREATE INDEX IF NOT EXISTS MailPostAttach_letter ON MailPostAttach (IdReadMailPost);

CREATE TABLE IF NOT EXISTS MailClientAttach (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  FileName TEXT,
  MailDown INTEGER NOT NULL DEFAULT 0,
  IdReadClientPost INTEGER,  -- ReadMailClient.Id
  ExecuteFile INTEGER NOT NULL DEFAULT 0,
  Koments TEXT
);
CREATE INDEX IF NOT EXISTS MailClientAttach_letter ON MailClientAttach (IdReadClientPost);

-- Statistics search journal and favourites (the same columns).
CREATE TABLE IF NOT EXISTS StaticLog (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  DateFind TEXT,
  CodTnved VARCHAR(30),
  NumDek VARCHAR(100),
  InfoTnved VARCHAR(255),
  Country VARCHAR(150),
  Brend VARCHAR(250),
  Factory VARCHAR(250),
  Impoter VARCHAR(250),
  BaseFind VARCHAR(150),
  StopNum VARCHAR(150),
  AllPeriod VARCHAR(10),
  StopPost TEXT,
  DateOt TEXT,
  DateDo TEXT
);

CREATE TABLE IF NOT EXISTS FollowLog (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  DateFind TEXT,
  CodTnved VARCHAR(30),
  NumDek VARCHAR(100),
  InfoTnved VARCHAR(255),
  Country VARCHAR(150),
  Brend VARCHAR(250),
  Factory VARCHAR(250),
  Impoter VARCHAR(250),
  BaseFind VARCHAR(150),
  StopNum VARCHAR(150),
  AllPeriod VARCHAR(10),
  StopPost TEXT,
  DateOt TEXT,
  DateDo TEXT
);

-- ---- shipped rows ----------------------------------------------------------------

INSERT INTO DetailClients (Id, NameDetails) VALUES
  (1, 'ИТС (Индекс таможенной стоимости)'),
  (2, 'Нетто'),
  (3, 'Единицы измерения'),
  (4, 'Количество'),
  (5, 'Код ТНВЭД'),
  (6, 'Брутто'),
  (7, 'Страна'),
  (8, 'Описание (Наименование)'),
  (9, 'Бренд/Торговая марка'),
  (10, 'Стоимость (По инвойсу)'),
  (11, 'Страна файла'),
  (12, 'Валюта'),
  (13, 'Производитель');

INSERT INTO DetailZapros (Id, NameDetails) VALUES
  (1, 'Код ТН ВЭД'),
  (2, 'Описание (Наименование)'),
  (3, 'Бренд/Торговая марка'),
  (4, 'Описание группы'),
  (5, 'Страна'),
  (6, 'Валюта'),
  (7, 'Ед. измерения'),
  (8, 'Признак сезонности'),
  (9, 'ИТС (Индекс таможенной стоимости)'),
  (10, 'Форма страны'),
  (11, 'Форма валюты'),
  (12, 'Производитель');

-- Countries in list order: the EAEU members first, then the main trade partners.
-- The European Union row is added by the schema upgrade of the start-up
-- synchronisation.
INSERT INTO CountryVed (Id, NameCountry, FullCountry, EnglCountry, Alpha2, Alpha3, Iso, PartWorld, LocationContry) VALUES
  (1, 'Россия', 'Российская Федерация', 'Russian Federation', 'RU', 'RUS', '643', 'Европа', 'Восточная Европа'),
  (2, 'Беларусь', 'Республика Беларусь', 'Belarus', 'BY', 'BLR', '112', 'Европа', 'Восточная Европа'),
  (3, 'Казахстан', 'Республика Казахстан', 'Kazakhstan', 'KZ', 'KAZ', '398', 'Азия', 'Центральная Азия'),
  (4, 'Армения', 'Республика Армения', 'Armenia', 'AM', 'ARM', '051', 'Азия', 'Закавказье'),
  (5, 'Киргизия', 'Киргизская Республика', 'Kyrgyzstan', 'KG', 'KGZ', '417', 'Азия', 'Центральная Азия'),
  (6, 'Китай', 'Китайская Народная Республика', 'China', 'CN', 'CHN', '156', 'Азия', 'Восточная Азия'),
  (7, 'Турция', 'Турецкая Республика', 'Turkey', 'TR', 'TUR', '792', 'Азия', 'Западная Азия'),
  (8, 'Германия', 'Федеративная Республика Германия', 'Germany', 'DE', 'DEU', '276', 'Европа', 'Западная Европа'),
  (9, 'Италия', 'Итальянская Республика', 'Italy', 'IT', 'ITA', '380', 'Европа', 'Южная Европа'),
  (10, 'Франция', 'Французская Республика', 'France', 'FR', 'FRA', '250', 'Европа', 'Западная Европа'),
  (11, 'Польша', 'Республика Польша', 'Poland', 'PL', 'POL', '616', 'Европа', 'Восточная Европа'),
  (12, 'Индия', 'Республика Индия', 'India', 'IN', 'IND', '356', 'Азия', 'Южная Азия'),
  (13, 'Япония', 'Япония', 'Japan', 'JP', 'JPN', '392', 'Азия', 'Восточная Азия'),
  (14, 'Корея, Республика', 'Республика Корея', 'Korea, Republic of', 'KR', 'KOR', '410', 'Азия', 'Восточная Азия'),
  (15, 'Вьетнам', 'Социалистическая Республика Вьетнам', 'Viet Nam', 'VN', 'VNM', '704', 'Азия', 'Юго-Восточная Азия'),
  (16, 'Таиланд', 'Королевство Таиланд', 'Thailand', 'TH', 'THA', '764', 'Азия', 'Юго-Восточная Азия'),
  (17, 'Индонезия', 'Республика Индонезия', 'Indonesia', 'ID', 'IDN', '360', 'Азия', 'Юго-Восточная Азия'),
  (18, 'Малайзия', 'Малайзия', 'Malaysia', 'MY', 'MYS', '458', 'Азия', 'Юго-Восточная Азия'),
  (19, 'Узбекистан', 'Республика Узбекистан', 'Uzbekistan', 'UZ', 'UZB', '860', 'Азия', 'Центральная Азия'),
  (20, 'Таджикистан', 'Республика Таджикистан', 'Tajikistan', 'TJ', 'TJK', '762', 'Азия', 'Центральная Азия'),
  (21, 'Азербайджан', 'Республика Азербайджан', 'Azerbaijan', 'AZ', 'AZE', '031', 'Азия', 'Закавказье'),
  (22, 'Грузия', 'Грузия', 'Georgia', 'GE', 'GEO', '268', 'Азия', 'Закавказье'),
  (23, 'Молдова, Республика', 'Республика Молдова', 'Moldova, Republic of', 'MD', 'MDA', '498', 'Европа', 'Восточная Европа'),
  (24, 'Украина', 'Украина', 'Ukraine', 'UA', 'UKR', '804', 'Европа', 'Восточная Европа'),
  (25, 'Соединенные Штаты', 'Соединенные Штаты Америки', 'United States', 'US', 'USA', '840', 'Америка', 'Северная Америка'),
  (26, 'Соединенное Королевство', 'Соединенное Королевство Великобритании и Северной Ирландии', 'United Kingdom', 'GB', 'GBR', '826', 'Европа', 'Северная Европа'),
  (27, 'Испания', 'Королевство Испания', 'Spain', 'ES', 'ESP', '724', 'Европа', 'Южная Европа'),
  (28, 'Нидерланды', 'Королевство Нидерландов', 'Netherlands', 'NL', 'NLD', '528', 'Европа', 'Западная Европа'),
  (29, 'Бельгия', 'Королевство Бельгии', 'Belgium', 'BE', 'BEL', '056', 'Европа', 'Западная Европа'),
  (30, 'Австрия', 'Австрийская Республика', 'Austria', 'AT', 'AUT', '040', 'Европа', 'Западная Европа'),
  (31, 'Швейцария', 'Швейцарская Конфедерация', 'Switzerland', 'CH', 'CHE', '756', 'Европа', 'Западная Европа'),
  (32, 'Чехия', 'Чешская Республика', 'Czechia', 'CZ', 'CZE', '203', 'Европа', 'Восточная Европа'),
  (33, 'Финляндия', 'Финляндская Республика', 'Finland', 'FI', 'FIN', '246', 'Европа', 'Северная Европа'),
  (34, 'Швеция', 'Королевство Швеция', 'Sweden', 'SE', 'SWE', '752', 'Европа', 'Северная Европа'),
  (35, 'Литва', 'Литовская Республика', 'Lithuania', 'LT', 'LTU', '440', 'Европа', 'Северная Европа'),
  (36, 'Латвия', 'Латвийская Республика', 'Latvia', 'LV', 'LVA', '428', 'Европа', 'Северная Европа'),
  (37, 'Эстония', 'Эстонская Республика', 'Estonia', 'EE', 'EST', '233', 'Европа', 'Северная Европа'),
  (38, 'Объединенные Арабские Эмираты', 'Объединенные Арабские Эмираты', 'United Arab Emirates', 'AE', 'ARE', '784', 'Азия', 'Западная Азия'),
  (39, 'Иран', 'Исламская Республика Иран', 'Iran, Islamic Republic of', 'IR', 'IRN', '364', 'Азия', 'Южная Азия'),
  (40, 'Египет', 'Арабская Республика Египет', 'Egypt', 'EG', 'EGY', '818', 'Африка', 'Северная Африка'),
  (41, 'Бразилия', 'Федеративная Республика Бразилия', 'Brazil', 'BR', 'BRA', '076', 'Америка', 'Южная Америка'),
  (42, 'Канада', 'Канада', 'Canada', 'CA', 'CAN', '124', 'Америка', 'Северная Америка'),
  (43, 'Монголия', 'Монголия', 'Mongolia', 'MN', 'MNG', '496', 'Азия', 'Восточная Азия'),
  (44, 'Тайвань (Китай)', 'Тайвань (Китай)', 'Taiwan, Province of China', 'TW', 'TWN', '158', 'Азия', 'Восточная Азия'),
  (45, 'Гонконг', 'Специальный административный район Гонконг Китайской Народной Республики', 'Hong Kong', 'HK', 'HKG', '344', 'Азия', 'Восточная Азия'),
  (46, 'Сербия', 'Республика Сербия', 'Serbia', 'RS', 'SRB', '688', 'Европа', 'Южная Европа'),
  (47, 'Израиль', 'Государство Израиль', 'Israel', 'IL', 'ISR', '376', 'Азия', 'Западная Азия'),
  (48, 'Пакистан', 'Исламская Республика Пакистан', 'Pakistan', 'PK', 'PAK', '586', 'Азия', 'Южная Азия'),
  (49, 'Бангладеш', 'Народная Республика Бангладеш', 'Bangladesh', 'BD', 'BGD', '050', 'Азия', 'Южная Азия'),
  (50, 'Сингапур', 'Республика Сингапур', 'Singapore', 'SG', 'SGP', '702', 'Азия', 'Юго-Восточная Азия');

-- Currencies: the frequently used ones first (ChastoIspolsuemye 1), then the rest.
INSERT INTO CountryVal (Id, NameValuta, BukvKodValuta, ChastoIspolsuemye, Osnovnaya) VALUES
  (1, 'Российский рубль', 'RUB', 1, 1),
  (2, 'Доллар США', 'USD', 1, 2),
  (3, 'Евро', 'EUR', 1, 3),
  (4, 'Юань', 'CNY', 1, 4),
  (5, 'Белорусский рубль', 'BYN', 1, 5),
  (6, 'Тенге', 'KZT', 1, 6),
  (7, 'Армянский драм', 'AMD', 1, 7),
  (8, 'Сом', 'KGS', 1, 8),
  (9, 'Турецкая лира', 'TRY', 2, 1),
  (10, 'Фунт стерлингов', 'GBP', 2, 2),
  (11, 'Иена', 'JPY', 2, 3),
  (12, 'Швейцарский франк', 'CHF', 2, 4),
  (13, 'Индийская рупия', 'INR', 2, 5),
  (14, 'Вона', 'KRW', 2, 6),
  (15, 'Дирхам (ОАЭ)', 'AED', 2, 7),
  (16, 'Узбекский сум', 'UZS', 2, 8),
  (17, 'Сомони', 'TJS', 2, 9),
  (18, 'Азербайджанский манат', 'AZN', 2, 10),
  (19, 'Лари', 'GEL', 2, 11),
  (20, 'Гривна', 'UAH', 2, 12),
  (21, 'Молдавский лей', 'MDL', 2, 13),
  (22, 'Злотый', 'PLN', 2, 14),
  (23, 'Чешская крона', 'CZK', 2, 15),
  (24, 'Шведская крона', 'SEK', 2, 16),
  (25, 'Канадский доллар', 'CAD', 2, 17),
  (26, 'Гонконгский доллар', 'HKD', 2, 18),
  (27, 'Донг', 'VND', 2, 19),
  (28, 'Бат', 'THB', 2, 20),
  (29, 'Сингапурский доллар', 'SGD', 2, 21);
