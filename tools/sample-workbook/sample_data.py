"""The sample portfolio: a dozen US stocks and ETFs, with the state of the workbook
before its first refresh of mid-December 2026."""
import datetime

D = datetime.date
RATE = 154.20  # USD/JPY in A2 before the refresh

# ticker: (name, kind, sector as the workbook last showed it)
TICKERS = {
    "AAPL": ("Apple", "個別株", "Technology"),
    "MSFT": ("Microsoft", "個別株", "Technology"),
    "KO": ("Coca-Cola", "個別株", "Consumer Defensive"),
    "JNJ": ("Johnson & Johnson", "個別株", "Healthcare"),
    "PG": ("Procter & Gamble", "個別株", "Consumer Defensive"),
    "VZ": ("Verizon", "個別株", "Communication Services"),
    "T": ("AT&T", "個別株", "Communication Services"),
    "XOM": ("Exxon Mobil", "個別株", "Energy"),
    "BRK-B": ("Berkshire Hathaway B", "個別株", "Financial Services"),
    "VOO": ("Vanguard S&P 500 ETF", "ETF", "ETF"),
    "VYM": ("Vanguard High Dividend Yield ETF", "ETF", "ETF"),
    "SPYD": ("SPDR Portfolio S&P 500 High Dividend ETF", "ETF", "ETF"),
    "HDV": ("iShares Core High Dividend ETF", "ETF", "ETF"),
}

TRADES = [
    (D(2023, 4, 3), "VOO", "買", 10, 380.10, 132.80, "NISA"),
    (D(2023, 6, 12), "AAPL", "買", 20, 183.79, 139.50, "特定"),
    (D(2023, 9, 1), "KO", "買", 50, 59.80, 146.10, "特定"),
    (D(2024, 2, 5), "MSFT", "買", 10, 405.65, 148.60, "特定"),
    (D(2024, 3, 14), "JNJ", "買", 15, 158.20, 148.20, "NISA"),
    (D(2024, 5, 20), "PG", "買", 12, 162.30, 156.00, "NISA"),
    (D(2024, 7, 8), "VYM", "買", 30, 118.40, 160.80, "NISA"),
    (D(2024, 8, 19), "T", "買", 40, 19.40, 146.50, "特定"),
    (D(2025, 1, 15), "XOM", "買", 15, 112.30, 156.40, "特定"),
    (D(2025, 4, 9), "BRK-B", "買", 5, 470.00, 146.90, "特定"),
    (D(2025, 10, 2), "T", "売", 40, 26.80, 147.40, "特定"),
]

# Holdings, rows 5 down: ticker, account, cost (USD), quantity, price and dividend yield
# as last refreshed, bought on. T was sold: its quantity is 0, so the refresh clears it.
HOLDINGS = [
    ("AAPL", "特定", 183.79, 20, 240.10, 0.0044, D(2023, 6, 12)),
    ("BRK-B", "特定", 470.00, 5, 490.50, 0.0, D(2025, 4, 9)),
    ("JNJ", "NISA", 158.20, 15, 200.10, 0.0251, D(2024, 3, 14)),
    ("KO", "特定", 59.80, 50, 69.40, 0.0293, D(2023, 9, 1)),
    ("MSFT", "特定", 405.65, 10, 470.20, 0.0077, D(2024, 2, 5)),
    ("PG", "NISA", 162.30, 12, 150.20, 0.0280, D(2024, 5, 20)),
    ("T", "特定", 19.40, 0, 26.80, 0.0410, D(2024, 8, 19)),
    ("VOO", "NISA", 380.10, 10, 610.30, 0.0121, D(2023, 4, 3)),
    ("VYM", "NISA", 118.40, 30, 140.10, 0.0270, D(2024, 7, 8)),
    ("XOM", "特定", 112.30, 15, 115.90, 0.0345, D(2025, 1, 15)),
]

# Profit and loss, rows 5 down: ticker, account, cost, quantity, last price, bought on,
# rate then. HDV is listed with no quantity yet (priced, not recorded); T was sold (0).
PROFIT_LOSS = [
    ("AAPL", "特定", 183.79, 20, 240.10, D(2023, 6, 12), 139.50),
    ("BRK-B", "特定", 470.00, 5, 490.50, D(2025, 4, 9), 146.90),
    ("HDV", "NISA", 0.0, None, 120.10, D(2025, 12, 1), 155.00),
    ("JNJ", "NISA", 158.20, 15, 200.10, D(2024, 3, 14), 148.20),
    ("KO", "特定", 59.80, 50, 69.40, D(2023, 9, 1), 146.10),
    ("MSFT", "特定", 405.65, 10, 470.20, D(2024, 2, 5), 148.60),
    ("PG", "NISA", 162.30, 12, 150.20, D(2024, 5, 20), 156.00),
    ("T", "特定", 19.40, 0, 26.80, D(2024, 8, 19), 146.50),
    ("VOO", "NISA", 380.10, 10, 610.30, D(2023, 4, 3), 132.80),
    ("VYM", "NISA", 118.40, 30, 140.10, D(2024, 7, 8), 160.80),
    ("XOM", "特定", 112.30, 15, 115.90, D(2025, 1, 15), 156.40),
]

# Watch lists, rows 5 down: ticker, price and previous price as last refreshed, 52-week
# low and high, target price.
BUY_WATCH = [
    ("SPYD", 43.10, 42.90, 37.10, 46.20, 42.00),
    ("VZ", 40.80, 40.50, 37.60, 47.30, 40.00),
    ("HDV", 120.10, 119.80, 106.00, 125.10, 115.00),
]
SELL_WATCH = [
    ("AAPL", 240.10, 238.40, 169.21, 260.10, 260.00),
    ("MSFT", 470.20, 468.00, 344.79, 555.45, 520.00),
    ("XOM", 115.90, 116.30, 97.80, 126.30, 125.00),
    ("T", 26.80, 26.40, 21.40, 29.80, 28.00),
]

# Asset history rows from row 16: date, then D to L (yen value, yen cost, yen gain,
# yen dividends, rate, USD value, USD cost, USD gain, USD dividends).
ASSET_HISTORY = [
    (D(2026, 12, 10), (4830000.0, 3370000.0, 1460000.0, 72000.0, 153.90, 31384.0, 21897.0, 9487.0, 468.0)),
    (D(2026, 12, 11), (4851000.0, 3375000.0, 1476000.0, 72300.0, 154.10, 31480.0, 21902.0, 9578.0, 469.0)),
    (D(2026, 12, 14), (4862000.0, 3377000.0, 1485000.0, 72400.0, 154.20, 31530.0, 21900.0, 9630.0, 469.5)),
]

# Per-stock history rows from row 2: date, ticker, quantity, price, cost, value, rate,
# gain (USD), gain (yen).
STOCK_HISTORY = [
    (D(2026, 12, 14), "AAPL", 20, 240.10, 3675.80, 4802.00, 154.20, 1126.20, 173660.0),
    (D(2026, 12, 14), "KO", 50, 69.40, 2990.00, 3470.00, 154.20, 480.00, 74016.0),
    (D(2026, 12, 14), "MSFT", 10, 470.20, 4056.50, 4702.00, 154.20, 645.50, 99536.1),
]
