-- Messenger database (local_mess.sqlite): one row per message, sent or received;
-- Id order is insertion order.

CREATE TABLE IF NOT EXISTS blockmess (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  hashb TEXT,             -- chain link: hashe of the previous row of this direction (64 hex)
  daten TEXT,             -- the service's time of the message, as text
  datel TEXT,             -- local time of insertion (ISO)
  textm TEXT,             -- the message file text
  outm TEXT,              -- sender's messenger id
  innm TEXT,              -- recipient's messenger id
  hashe TEXT,             -- chain hash of this row (64 hex)
  hashmess TEXT,          -- message hash, the message's key on the service (64 hex)
  ReadNot INTEGER NOT NULL DEFAULT 0  -- 1 while a received message is unread
);
CREATE INDEX IF NOT EXISTS blockmess_innm ON blockmess (innm);
CREATE INDEX IF NOT EXISTS blockmess_outm ON blockmess (outm);
