"""Terminal tables that line up with Japanese text (wide characters take two columns)."""
import unicodedata


def width(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def cell_text(value):
    if isinstance(value, float):
        return ("%.4f" % value).rstrip("0").rstrip(".") if value != int(value) else "%d" % value
    return str(value)


def print_table(title, rows, max_width=22):
    texts = [[cell_text(v) for v in row] for row in rows]
    for row in texts:
        for i, t in enumerate(row):
            while width(t) > max_width:
                t = t[:-1]
            row[i] = t
    widths = [max(width(r[i]) for r in texts) for i in range(len(texts[0]))] if texts else []
    print("\n" + title)
    line = "+" + "+".join("-" * (w + 2) for w in widths) + "+"
    print(line)
    for n, row in enumerate(texts):
        print("| " + " | ".join(t + " " * (w - width(t)) for t, w in zip(row, widths)) + " |")
        if n == 0:
            print(line)
    print(line)
