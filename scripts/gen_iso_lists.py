#!/usr/bin/python3
"""Regenerates the countries (CountryVed) and currencies (CountryVal) that a new data
folder's local_sett.sqlite is made with, from Debian's iso-codes package: the ISO 3166-1
and ISO 4217 lists (/usr/share/iso-codes/json) and their Russian translations
(/usr/share/locale/ru/LC_MESSAGES/iso_3166-1.mo, iso_4217.mo).

Every row already in the script keeps its id, its names and its place (EAEU members and
the main trade partners first); the entries of the lists that it lacks follow with the
next free ids, in the order of their Russian names. So an id, once shipped, never
changes. Run after an update of iso-codes:

    scripts/gen_iso_lists.py            rewrites the two blocks of schema/local_sett.sql
"""
import gettext
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCHEMA = os.path.join(ROOT, "schema", "local_sett.sql")
JSON = "/usr/share/iso-codes/json"
LOCALE = "/usr/share/locale"

# Names as brokers write them, where the translation reads otherwise.
BROKER_NAMES = {"US": "США"}
# Russian names of the entries that the translations leave in English.
RUSSIAN_CURRENCIES = {
    "VED": "Боливар соберано (цифровой)", "VES": "Боливар соберано", "KMF": "Коморский франк",
    "GNF": "Гвинейский франк", "LAK": "Кип", "MXV": "Мексиканская инвестиционная единица", "BOV": "Мвдол",
    "USN": "Доллар США (следующего дня)", "UYW": "Единица номинальной заработной платы (Уругвай)",
    "CLF": "Условная расчётная единица (Чили)", "COU": "Единица реальной стоимости (Колумбия)",
    "UYI": "Уругвайское песо в индексированных единицах", "CHE": "Евро WIR", "CHW": "Франк WIR",
}
# Not currencies: the testing code and "no currency".
NOT_CURRENCIES = {"XTS", "XXX"}

COUNTRY_HEAD = ("INSERT INTO CountryVed (Id, NameCountry, FullCountry, EnglCountry, Alpha2, Alpha3, Iso, "
                "PartWorld, LocationContry) VALUES")
CURRENCY_HEAD = "INSERT INTO CountryVal (Id, NameValuta, BukvKodValuta, ChastoIspolsuemye, Osnovnaya) VALUES"


def q(text):
    return "'" + text.replace("'", "''") + "'"


def block(sql, head):
    """The (start, end, values text) of the INSERT statement that begins with head."""
    start = sql.index(head)
    end = sql.index(";", start)
    return start, end + 1, sql[start + len(head):end]


def rows(values):
    """The tuples of a VALUES list as lists of Python values (strings and integers)."""
    out = []
    for m in re.finditer(r"\(((?:'(?:[^']|'')*'|[^()'])*)\)", values):
        fields = re.findall(r"'((?:[^']|'')*)'|(-?\d+)", m.group(1))
        out.append([s.replace("''", "'") if s or not n else int(n) for s, n in fields])
    return out


def main():
    sql = open(SCHEMA, encoding="utf-8").read()
    tr_c = gettext.translation("iso_3166-1", localedir=LOCALE, languages=["ru"])
    tr_v = gettext.translation("iso_4217", localedir=LOCALE, languages=["ru"])
    countries = json.load(open(os.path.join(JSON, "iso_3166-1.json"), encoding="utf-8"))["3166-1"]
    currencies = json.load(open(os.path.join(JSON, "iso_4217.json"), encoding="utf-8"))["4217"]

    # countries
    cs, ce, cv = block(sql, COUNTRY_HEAD)
    shipped = rows(cv)
    kept = shipped
    have = {r[4] for r in kept}
    for r in kept:
        if r[4] in BROKER_NAMES:
            r[1] = BROKER_NAMES[r[4]]
    new = []
    for c in countries:
        if c["alpha_2"] in have:
            continue
        name = tr_c.gettext(c.get("common_name", c["name"]))
        if name == c.get("common_name"):  # no translation of the common name: the official short one
            name = tr_c.gettext(c["name"])
        name = BROKER_NAMES.get(c["alpha_2"], name)
        full = tr_c.gettext(c.get("official_name", c["name"]))
        new.append([name, full, c["name"], c["alpha_2"], c["alpha_3"], c["numeric"], "", ""])
    new.sort(key=lambda r: r[0])
    next_id = max(r[0] for r in kept) + 1
    out = kept + [[next_id + i] + r for i, r in enumerate(new)]
    lines = ",\n".join("  (%d, %s)" % (r[0], ", ".join(q(str(x)) for x in r[1:])) for r in out)
    sql = sql[:cs] + COUNTRY_HEAD + "\n" + lines + ";" + sql[ce:]

    # currencies
    vs, ve, vv = block(sql, CURRENCY_HEAD)
    kept = rows(vv)
    have = {r[2] for r in kept}
    last = max([r[4] for r in kept if r[3] == 3] or [0])
    new = sorted(([RUSSIAN_CURRENCIES.get(c["alpha_3"], tr_v.gettext(c["name"])), c["alpha_3"]] for c in currencies
                  if c["alpha_3"] not in have and c["alpha_3"] not in NOT_CURRENCIES), key=lambda r: r[0])
    next_id = max(r[0] for r in kept) + 1
    out = kept + [[next_id + i, r[0], r[1], 3, last + i + 1] for i, r in enumerate(new)]
    lines = ",\n".join("  (%d, %s, %s, %d, %d)" % (r[0], q(r[1]), q(r[2]), r[3], r[4]) for r in out)
    sql = sql[:vs] + CURRENCY_HEAD + "\n" + lines + ";" + sql[ve:]

    open(SCHEMA, "w", encoding="utf-8").write(sql)
    return 0


if __name__ == "__main__":
    sys.exit(main())
