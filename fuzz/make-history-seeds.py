#!/usr/bin/env python3
"""Writes the seed corpus of the history reader fuzz target (fuzz/corpus/history_reader).

Each seed is one selector byte followed by a database file's bytes (see
HistoryReadProperty.h): small Chromium and Safari databases in the browsers'
layouts, and damaged copies of them (truncated, a page overwritten, a bad header).
"""
import os
import random
import sqlite3
import tempfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "history_reader")
NOW = 1772442000  # 2026-03-02 09:00 UTC, the fuzz target's "now"
CHROMIUM_OFFSET = 11644473600
SAFARI_OFFSET = 978307200

CHROMIUM = """
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title LONGVARCHAR,
  visit_count INTEGER DEFAULT 0 NOT NULL,typed_count INTEGER DEFAULT 0 NOT NULL,
  last_visit_time INTEGER NOT NULL,hidden INTEGER DEFAULT 0 NOT NULL);
CREATE INDEX urls_url_index ON urls (url);
CREATE TABLE visits(id INTEGER PRIMARY KEY,url INTEGER NOT NULL,visit_time INTEGER NOT NULL,from_visit INTEGER,
  transition INTEGER DEFAULT 0 NOT NULL,segment_id INTEGER,visit_duration INTEGER DEFAULT 0 NOT NULL);
CREATE INDEX visits_time_index ON visits (visit_time);
"""
SAFARI = """
CREATE TABLE history_items (id INTEGER PRIMARY KEY AUTOINCREMENT,url TEXT NOT NULL UNIQUE,
  domain_expansion TEXT NULL,visit_count INTEGER NOT NULL,daily_visit_counts BLOB NOT NULL,
  should_recompute_derived_visit_counts INTEGER NOT NULL,visit_count_score INTEGER NOT NULL);
CREATE TABLE history_visits (id INTEGER PRIMARY KEY AUTOINCREMENT,history_item INTEGER NOT NULL,
  visit_time REAL NOT NULL,title TEXT NULL,load_successful BOOLEAN NOT NULL DEFAULT 1);
CREATE INDEX history_visits__last_visit ON history_visits (visit_time);
"""
URLS = ["https://www.example.com/a", "https://news.example.org/", "http://EXAMPLE.net/x", "file:///etc/hosts",
        "chrome://settings", "https://localhost/", "https://xn--bcher-kva.de/", "not a url", "https://a.b.c.d.co.uk/"]


def build(schema, fill):
    fd, path = tempfile.mkstemp()
    os.close(fd)
    os.unlink(path)
    db = sqlite3.connect(path)
    db.execute("PRAGMA page_size=512")
    db.executescript(schema)
    fill(db)
    db.commit()
    db.close()
    with open(path, "rb") as f:
        data = f.read()
    os.unlink(path)
    return data


def chromium_rows(db):
    for i, url in enumerate(URLS * 3):
        t = (NOW - i * 3600 * 24 + CHROMIUM_OFFSET) * 1000000
        db.execute("INSERT INTO urls(url,title,last_visit_time,hidden) VALUES(?,?,?,?)", (url, "t", t, i % 7 == 0))
        db.execute("INSERT INTO visits(url,visit_time) VALUES(?,?)", (i + 1, t))


def safari_rows(db):
    for i, url in enumerate(URLS):
        db.execute("INSERT INTO history_items(url,visit_count,daily_visit_counts,"
                   "should_recompute_derived_visit_counts,visit_count_score) VALUES(?,1,x'',0,0)", (url,))
    for i in range(30):
        db.execute("INSERT INTO history_visits(history_item,visit_time) VALUES(?,?)",
                   (i % 12 + 1, NOW - SAFARI_OFFSET - i * 3600 * 50))


def write(name, selector, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes([selector]) + data)


def main():
    os.makedirs(OUT, exist_ok=True)
    rnd = random.Random(37)
    chromium = build(CHROMIUM, chromium_rows)
    safari = build(SAFARI, safari_rows)
    write("chromium-valid", 0, chromium)
    write("safari-valid", 1, safari)
    write("chromium-no-hidden", 0, build(CHROMIUM.replace(",hidden INTEGER DEFAULT 0 NOT NULL", ""),
                                         lambda db: db.execute("INSERT INTO urls(url,last_visit_time) VALUES(?,?)",
                                                               (URLS[0], (NOW + CHROMIUM_OFFSET) * 1000000))))
    write("chromium-truncated-half", 0, chromium[: len(chromium) // 2])
    write("chromium-truncated-header", 0, chromium[:60])
    write("safari-truncated", 1, safari[: len(safari) - 700])
    for n in range(3):
        damaged = bytearray(chromium)
        page = rnd.randrange(1, len(damaged) // 512)
        damaged[page * 512:(page + 1) * 512] = bytes(rnd.randrange(256) for _ in range(512))
        write("chromium-random-page-%d" % n, 0, bytes(damaged))
    damaged = bytearray(safari)
    damaged[512 + 100:512 + 140] = b"\xff" * 40
    write("safari-damaged-btree", 1, bytes(damaged))
    wal = bytearray(chromium)
    wal[18] = wal[19] = 2
    write("chromium-wal-header-no-sidecars", 0, bytes(wal))
    write("chromium-wal-header-with-sidecars", 2, bytes(wal))
    write("chromium-in-safari-slot", 1, chromium)
    write("short-file", 0, b"SQLite format 3\x00")
    write("zeros", 0, bytes(1024))


if __name__ == "__main__":
    main()
