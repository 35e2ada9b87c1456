-- Explanatory notes (poysn.sqlite). The shipped file arrives filled.

-- Notes per code (a 4-digit heading or a longer code).
CREATE TABLE IF NOT EXISTS tnvedpoysn2 (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  tnved TEXT,
  textpoysn TEXT,
  idgrp INTEGER           -- addpoysn.idgrp
);
CREATE INDEX IF NOT EXISTS tnvedpoysn2_tnved ON tnvedpoysn2 (tnved);

-- Links tnvedpoysn2.idgrp to a group text.
CREATE TABLE IF NOT EXISTS addpoysn (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  addpoysninfo TEXT,
  idgrp INTEGER
);

-- Group-level note text shown after a code's notes.
CREATE TABLE IF NOT EXISTS group_main (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  numall INTEGER,         -- addpoysn.Id
  infogroups TEXT
);

-- Notes of the older layout: sections, groups, codes.
CREATE TABLE IF NOT EXISTS razpoysn (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  namerazdel TEXT,
  inforazdel TEXT,
  notesrazdel TEXT
);

CREATE TABLE IF NOT EXISTS grouppoysn (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  namegroups TEXT,        -- group or subgroup name
  numgroups TEXT,         -- subgroup number (four digits), empty for a group
  numall TEXT,            -- group number, shared by a group and its subgroups
  infogroups TEXT,
  idrazdelpoysn INTEGER   -- razpoysn.Id
);

CREATE TABLE IF NOT EXISTS tnvedpoysn (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  tnvedpoysn TEXT,        -- code
  infopoysn TEXT,         -- note text
  notes TEXT,             -- image file name of the note
  idgroups INTEGER,       -- grouppoysn.Id
  idnumgrp INTEGER
);
