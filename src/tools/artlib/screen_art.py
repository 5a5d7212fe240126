"""The drawing pieces of the default screens: colours, code page 437, a
25 x 80 canvas, lettering, cards, the ANSI and plain encoders and the
headers. draw_screens.py draws the screens with them.
"""

ROWS, COLS = 25, 80
ART_COLS = 79            # never draw in column 80

# ---------------------------------------------------------------- colours
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
BRIGHT = 8


def at(fg, bg=BLACK):
    return fg | (bg << 4)


FRAME = at(BLUE | BRIGHT)
FRAME_DIM = at(BLUE)
TITLE = at(GREY | BRIGHT)
ACCENT = at(BROWN | BRIGHT)      # bright yellow
TEXT = at(CYAN)
TEXT_HI = at(CYAN | BRIGHT)
NOTE = at(BLUE | BRIGHT)
SHADOW = BLUE                    # a dark colour: usable as background too
CARD_BLACK = at(BLACK, GREY)
CARD_RED = at(RED, GREY)
CARD_EDGE = at(BLACK | BRIGHT, GREY)

# ---------------------------------------------------------------- code page 437
_LOW_GLYPHS = {'\u2665': 3, '\u2666': 4, '\u2660': 6, '\u25ba': 16, '\u25c4': 17, '\u25b2': 30}
_FORBIDDEN = {0, 5, 7, 8, 9, 10, 12, 13, 18, 22, 25, 26, 27, 28, 31}


def cp437(ch):
    if ch in _LOW_GLYPHS:
        return _LOW_GLYPHS[ch]
    if ch == '\u2663':
        raise ValueError('the club glyph is byte 5 (Ctrl-E): draw clubs with blocks')
    b = ch.encode('cp437')[0]
    if b < 32 or b == 127:
        raise ValueError('control byte %d in art' % b)
    return b


HEART, DIAMOND, SPADE = '\u2665', '\u2666', '\u2660'


# ---------------------------------------------------------------- canvas
class Canvas:
    def __init__(self):
        self.ch = [[' '] * COLS for _ in range(ROWS)]
        self.attr = [[0x07] * COLS for _ in range(ROWS)]

    def set(self, r, c, ch, attr):
        if not (1 <= r <= 24 and 1 <= c <= ART_COLS):
            raise ValueError('cell %d,%d is outside the art area' % (r, c))
        self.ch[r - 1][c - 1] = ch
        self.attr[r - 1][c - 1] = attr

    def text(self, r, c, s, attr):
        for i, ch in enumerate(s):
            self.set(r, c + i, ch, attr)

    def centre(self, r, s, attr, left=1, right=ART_COLS):
        self.text(r, left + (right - left + 1 - len(s)) // 2, s, attr)

    def coloured(self, r, c, parts):
        """parts: [(attr, text), ...] written one after the other."""
        for attr, s in parts:
            self.text(r, c, s, attr)
            c += len(s)
        return c

    def fill(self, top, left, bottom, right, ch, attr):
        for r in range(top, bottom + 1):
            for c in range(left, right + 1):
                self.set(r, c, ch, attr)

    def box(self, top, left, bottom, right, attr, double=True):
        h, v, tl, tr, bl, br = ('\u2550', '\u2551', '\u2554', '\u2557', '\u255a', '\u255d') if double else \
                               ('\u2500', '\u2502', '\u250c', '\u2510', '\u2514', '\u2518')
        for c in range(left + 1, right):
            self.set(top, c, h, attr)
            self.set(bottom, c, h, attr)
        for r in range(top + 1, bottom):
            self.set(r, left, v, attr)
            self.set(r, right, v, attr)
        self.set(top, left, tl, attr)
        self.set(top, right, tr, attr)
        self.set(bottom, left, bl, attr)
        self.set(bottom, right, br, attr)

    def hline(self, r, left, right, attr, ch='\u2500'):
        for c in range(left, right + 1):
            self.set(r, c, ch, attr)

    def blank(self, r, c):
        return self.ch[r - 1][c - 1] == ' ' and (self.attr[r - 1][c - 1] & 0x70) == 0

    def last_row(self):
        for r in range(24, 0, -1):
            if any(not self.blank(r, c) for c in range(1, COLS + 1)):
                return r
        return 0


# ---------------------------------------------------------------- lettering
# The big letters: 10 pixel rows each, shown as 5 text rows of half blocks.
BIG = {
    'T': ["########",
          "########",
          "...##...",
          "...##...",
          "...##...",
          "...##...",
          "...##...",
          "...##...",
          "...##...",
          "...##..."],
    'A': ["..####..",
          ".######.",
          "###..###",
          "##....##",
          "##....##",
          "########",
          "########",
          "##....##",
          "##....##",
          "##....##"],
    'R': ["#######.",
          "########",
          "##....##",
          "##....##",
          "#######.",
          "######..",
          "##..##..",
          "##...##.",
          "##....##",
          "##....##"],
    'N': ["##....##",
          "###...##",
          "####..##",
          "#####.##",
          "##.#####",
          "##..####",
          "##...###",
          "##....##",
          "##....##",
          "##....##"],
    'W': ["##......##",
          "##......##",
          "##......##",
          "##..##..##",
          "##..##..##",
          "##.####.##",
          "##########",
          "####..####",
          "###....###",
          "##......##"],
    'I': ["######",
          "######",
          "..##..",
          "..##..",
          "..##..",
          "..##..",
          "..##..",
          "..##..",
          "######",
          "######"],
    'C': ["..######",
          ".#######",
          "###.....",
          "##......",
          "##......",
          "##......",
          "##......",
          "###.....",
          ".#######",
          "..######"],
    'K': ["##....##",
          "##...##.",
          "##..##..",
          "##.##...",
          "####....",
          "#####...",
          "##.##...",
          "##..##..",
          "##...##.",
          "##....##"],
}

# Small letters: 4 pixel rows, 2 text rows.
SMALL = {
    'T': ["###", ".#.", ".#.", ".#."],
    'A': [".#.", "#.#", "###", "#.#"],
    'R': ["##.", "#.#", "##.", "#.#"],
    'N': ["#..#", "##.#", "#.##", "#..#"],
    'W': ["#...#", "#...#", "#.#.#", ".#.#."],
    'I': ["###", ".#.", ".#.", "###"],
    'C': [".##", "#..", "#..", ".##"],
    'K': ["#.#", "##.", "#.#", "#.#"],
}


def word_bitmap(font, word, gap):
    height = len(next(iter(font.values())))
    rows = [''] * height
    for i, letter in enumerate(word):
        for y in range(height):
            rows[y] += font[letter][y] + ('.' * gap if i < len(word) - 1 else '')
    return rows


def half_block(top, bottom):
    return {(True, True): '\u2588', (True, False): '\u2580', (False, True): '\u2584'}.get((top, bottom), ' ')


def draw_bitmap(cv, r, c, rows, colours, shadow=None):
    """Draws pixel rows as half blocks at text row r, column c. colours: one
    foreground colour per text row. shadow: a dark colour for a drop shadow
    one pixel right and one pixel down."""
    height = len(rows) + (1 if shadow is not None else 0)
    width = len(rows[0]) + (1 if shadow is not None else 0)

    def lit(x, y):
        return 0 <= y < len(rows) and 0 <= x < len(rows[0]) and rows[y][x] == '#'

    def shade(x, y):
        return shadow is not None and not lit(x, y) and lit(x - 1, y - 1)

    for ty in range((height + 1) // 2):
        fg = colours[min(ty, len(colours) - 1)]
        for x in range(width):
            top, bottom = 2 * ty, 2 * ty + 1
            lt, lb = lit(x, top), lit(x, bottom)
            st, sb = shade(x, top), shade(x, bottom)
            if lt or lb:
                if (lt and lb) or not (st or sb):
                    cv.set(r + ty, c + x, half_block(lt, lb), at(fg))
                else:
                    # letter in one half, shadow in the other: shadow as background
                    cv.set(r + ty, c + x, half_block(lt, lb), at(fg, shadow))
            elif st or sb:
                cv.set(r + ty, c + x, half_block(st, sb), at(shadow))


def big_word(cv, r, c, word='TARNWICK', colours=(TITLE, CYAN | BRIGHT, CYAN | BRIGHT, CYAN, CYAN)):
    rows = word_bitmap(BIG, word, 1)
    draw_bitmap(cv, r, c, rows, [x & 0x0F for x in colours], shadow=SHADOW)
    return len(rows[0]) + 1


def big_word_width(word='TARNWICK'):
    return len(word_bitmap(BIG, word, 1)[0]) + 1


def small_word(cv, r, c, word='TARNWICK', colours=(GREY | BRIGHT, CYAN | BRIGHT)):
    rows = word_bitmap(SMALL, word, 1)
    draw_bitmap(cv, r, c, rows, list(colours))
    return len(rows[0])


# Pips drawn with blocks, 7 pixels wide and 6 high (3 text rows).
PIPS = {
    'S': ["...#...",
          "..###..",
          ".#####.",
          "#######",
          ".##.##.",
          "...#..."],
    'H': [".##.##.",
          "#######",
          "#######",
          ".#####.",
          "..###..",
          "...#..."],
    'D': ["...#...",
          "..###..",
          ".#####.",
          ".#####.",
          "..###..",
          "...#..."],
    'C': ["..###..",
          "..###..",
          "##...##",
          "##.#.##",
          "...#...",
          "..###.."],
}
SUIT_GLYPH = {'S': SPADE, 'H': HEART, 'D': DIAMOND}
SUIT_RED = {'S': False, 'H': True, 'D': True, 'C': False}


def card_attr(suit):
    return CARD_RED if SUIT_RED[suit] else CARD_BLACK


def card(cv, r, c, rank, suit, width=9, height=7, face=True):
    """A card with its top-left corner at (r, c): white, rank and suit in the
    corners, a large pip in the middle when face is true."""
    a = card_attr(suit)
    cv.fill(r, c, r + height - 1, c + width - 1, ' ', a)
    for y in range(height):
        cv.set(r + y, c, '\u2502', CARD_EDGE)
    cv.text(r, c + 1, rank, a)
    if suit != 'C':   # no safe one-cell club: clubs show their rank alone
        cv.set(r + 1, c + 1, SUIT_GLYPH[suit], a)
    if face:
        cv.text(r + height - 1, c + width - len(rank), rank, a)
        if suit != 'C':
            cv.set(r + height - 2, c + width - 1, SUIT_GLYPH[suit], a)
        pip_r = r + (height - 3) // 2
        pip_c = c + 1 + (width - 1 - 7) // 2
        fg = (RED if SUIT_RED[suit] else BLACK)
        draw_bitmap_on_card(cv, pip_r, pip_c, PIPS[suit], fg)


def draw_bitmap_on_card(cv, r, c, rows, fg):
    for ty in range(len(rows) // 2):
        for x in range(len(rows[0])):
            t = rows[2 * ty][x] == '#'
            b = rows[2 * ty + 1][x] == '#'
            if t or b:
                cv.set(r + ty, c + x, half_block(t, b), at(fg, GREY))


def fan(cv, r, c, cards, step=5, width=9, height=7):
    """Cards overlapping left to right; the last one shows its whole face."""
    for i, (rank, suit) in enumerate(cards):
        card(cv, r, c + i * step, rank, suit, width, height, face=(i == len(cards) - 1))


def suit_row(cv, r, c, n, attrs=(at(RED | BRIGHT), at(GREY | BRIGHT), at(RED | BRIGHT), at(GREY | BRIGHT))):
    glyphs = [HEART, SPADE, DIAMOND, SPADE]
    for i in range(n):
        cv.set(r, c + 2 * i, glyphs[i % 4], attrs[i % 4])


# ---------------------------------------------------------------- encoders
def sgr(old, new):
    """The shortest sequence that changes the terminal's colour from old to new."""
    fg, bright, bg = new & 7, new & 8, (new >> 4) & 7
    ansi = [0, 4, 2, 6, 1, 5, 3, 7]
    ofg, obright, obg = (7, 0, 0) if old is None else (old & 7, old & 8, (old >> 4) & 7)
    if old is None or (obright and not bright) or (obg and not bg):
        parts = ['0']
        if bright:
            parts.append('1')
        if fg != 7:
            parts.append('3%d' % ansi[fg])
        if bg:
            parts.append('4%d' % ansi[bg])
        return '\x1b[' + ';'.join(parts) + 'm'
    parts = []
    if bright and not obright:
        parts.append('1')
    if fg != ofg:
        parts.append('3%d' % ansi[fg])
    if bg != obg:
        parts.append('4%d' % ansi[bg])
    return '\x1b[' + ';'.join(parts) + 'm' if parts else ''


def encode_ansi(cv, end=None):
    """The canvas as ANSI bytes: rows 1 to the last drawn row, each ended by
    CR LF; then, when end is a (row, column), a cursor move there; then a
    colour reset. Runs of blank cells become cursor moves."""
    out = bytearray()
    cur = None
    last = cv.last_row()
    for r in range(1, last + 1):
        cols = [c for c in range(1, COLS + 1) if not cv.blank(r, c)]
        right = cols[-1] if cols else 0
        c = 1
        while c <= right:
            if cv.blank(r, c):
                run = c
                while run <= right and cv.blank(r, run):
                    run += 1
                n = run - c
                if n >= 4:
                    out += ('\x1b[%dC' % n).encode('ascii')
                    c = run
                    continue
                # a short gap: blanks in any colour with a black background
                if cur is None or (cur & 0x70) != 0:
                    out += sgr(cur, 0x07).encode('ascii')
                    cur = 0x07
                out += b' '
                c += 1
                continue
            a = cv.attr[r - 1][c - 1]
            if a != cur:
                out += sgr(cur, a).encode('ascii')
                cur = a
            out.append(cp437(cv.ch[r - 1][c - 1]))
            c += 1
        out += b'\r\n'
    if end is not None:
        out += ('\x1b[%d;%dH' % end).encode('ascii')
    out += b'\x1b[0m'
    return bytes(out)


def encode_plain(lines):
    for line in lines:
        if len(line) > ART_COLS:
            raise ValueError('plain line longer than %d columns: %r' % (ART_COLS, line))
        for ch in line:
            if not (32 <= ord(ch) < 127):
                raise ValueError('plain screens are ASCII: %r' % line)
    return ''.join(line.rstrip() + '\r\n' for line in lines).encode('ascii')


# The name in ASCII for the plain screens: 5 rows.
PLAIN_FONT = {
    'T': ["######", "  ##  ", "  ##  ", "  ##  ", "  ##  "],
    'A': [" #### ", "##  ##", "######", "##  ##", "##  ##"],
    'R': ["##### ", "##  ##", "##### ", "## ## ", "##  ##"],
    'N': ["##   ##", "###  ##", "## # ##", "##  ###", "##   ##"],
    'W': ["##      ##", "##  ##  ##", "##  ##  ##", "## #### ##", " ###  ### "],
    'I': ["######", "  ##  ", "  ##  ", "  ##  ", "######"],
    'C': [" #####", "##    ", "##    ", "##    ", " #####"],
    'K': ["##  ##", "## ## ", "####  ", "## ## ", "##  ##"],
}


def plain_word(word='TARNWICK', indent=0):
    return [' ' * indent + '  '.join(PLAIN_FONT[l][y] for l in word) for y in range(5)]


def plain_box(lines, width=77):
    top = '+' + '=' * (width - 2) + '+'
    body = ['| ' + l.ljust(width - 4) + ' |' for l in lines]
    return [top] + body + [top]


# ---------------------------------------------------------------- pieces
def header(cv, title, subtitle, title_attr=ACCENT):
    """The 4-row header of listings and message screens: a frame, the small
    lettering on the left, the title on the right. Row 5 stays empty."""
    cv.box(1, 1, 4, ART_COLS, FRAME)
    w = small_word(cv, 2, 4)
    sep = 4 + w + 2
    cv.set(1, sep, '\u2566', FRAME)
    cv.set(2, sep, '\u2551', FRAME)
    cv.set(3, sep, '\u2551', FRAME)
    cv.set(4, sep, '\u2569', FRAME)
    cv.text(2, sep + 3, title, title_attr)
    cv.text(3, sep + 3, subtitle, TEXT)
    if sep + 3 + max(len(title), len(subtitle)) > ART_COLS - 1:
        raise ValueError('header text too long: %r' % title)
    cv.text(1, ART_COLS - 11, ' ' * 9, FRAME)
    suit_row(cv, 1, ART_COLS - 10, 4)


def plain_header(title, subtitle):
    return [
        '=' * 77,
        '  T A R N W I C K   *   ' + title,
        '  ' + subtitle,
        '=' * 77,
    ]
