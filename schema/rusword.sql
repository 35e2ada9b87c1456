-- Word dictionary (rusword.sqlite): the morphological dictionary of Russian that the
-- builder loads; the word lookup reads wrds.

CREATE TABLE IF NOT EXISTS words_add (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  wrds TEXT,              -- the word form
  typeword INTEGER,       -- part-of-speech code, or NULL
  rodword INTEGER,        -- gender code, or NULL
  padegword INTEGER,      -- case code, or NULL
  lengthword INTEGER,     -- number of characters of wrds
  idwords INTEGER,        -- id of the head row of the word's group (the head row: its own id)
  cnt INTEGER,            -- number from the dictionary
  txt TEXT                -- grammatical description
);
CREATE INDEX IF NOT EXISTS words_add_wrds ON words_add (wrds);
