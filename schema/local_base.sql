-- Nomenclature database (local_base.sqlite): the TN VED EAEU nomenclature with its
-- duty rates, the edition note and the customs fee scale. The shipped file arrives
-- filled; a new file gets the empty tables.

-- One row per line of the nomenclature, in document order (ascending Id).
CREATE TABLE IF NOT EXISTS codstnved (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  codtnved TEXT,          -- bare digits: 10 for a code; 4, 6, 8 or 9 for a heading; empty for a text line
  infotnved TEXT,         -- the line's description; one "-" per level
  infotextall TEXT,       -- the ancestors' and the line's descriptions, one per line (CR LF; "</br>" in older files)
  infohtml TEXT,          -- an HTML form of the same texts
  notes TEXT,             -- remarks, footnotes, the temporary-rate sentence
  edizm TEXT,             -- unit of measure
  stavka TEXT,            -- base import duty rate as the tariff writes it
  stavka_work TEXT,       -- temporary duty rate; empty when none
  date_begin TEXT,        -- period of the temporary rate (date texts)
  date_end TEXT,
  nds TEXT,               -- VAT rate
  IdGroup INTEGER,        -- tnvedgroups.Id
  parentid INTEGER,       -- Id of the parent line; the line's own Id at a root (empty or naming no line: a root too)
  notinn INTEGER,         -- 1 on lines whose code is shorter than 10 characters
  dateup TEXT             -- last change (ISO date and time)
);
CREATE INDEX IF NOT EXISTS codstnved_codtnved ON codstnved (codtnved);
CREATE INDEX IF NOT EXISTS codstnved_parentid ON codstnved (parentid);

-- One row per group (chapter).
CREATE TABLE IF NOT EXISTS tnvedgroups (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  namegroups TEXT,        -- "ГРУППА" and the two-digit number
  infogroups TEXT,        -- the group's title
  textgroups TEXT,        -- the group's description, lines ended by a line feed
  filegroups TEXT,        -- group page or file name
  IdRazdel INTEGER,       -- tnvedrazdel.Id
  dateup TEXT,
  notes TEXT
);

-- One row per section.
CREATE TABLE IF NOT EXISTS tnvedrazdel (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  namerazdel TEXT,
  inforazdel TEXT,
  dateup TEXT,
  notes TEXT
);

-- Editions of the shipped nomenclature; the newest DateUp is read.
CREATE TABLE IF NOT EXISTS InfoBase (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  DateUp TEXT,            -- ISO date of the edition
  Info TEXT
);

-- Customs fee scale: values up to SummaRub (roubles) pay Sbor (roubles).
CREATE TABLE IF NOT EXISTS customsbor (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  SummaRub REAL,
  Sbor REAL
);
CREATE INDEX IF NOT EXISTS customsbor_summarub ON customsbor (SummaRub);
