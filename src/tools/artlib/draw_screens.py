#!/usr/bin/env python3
"""Draws the default screens in data/: every screen in an ANSI form (.ANS,
code page 437 with colour) and a plain form (.ASC), plus the instructions
file QAX_FC.ANS / QAX_FC.ASC.

    python3 src/tools/artlib/draw_screens.py [output folder, default data/]

Each screen is drawn around the text the door writes over it or after it;
the comment above each screen says where that text goes. The art uses
columns 1-79 only (a terminal that wraps as soon as column 80 is written
would otherwise add a line), stays off row 25, avoids the bytes the door's
ANSI interpreter takes as commands (12, 22, 25, 26, 27 outside escape
codes), the club symbol (5: Ctrl-E makes some terminals answer) and the
bytes a screen library cannot store (18, 28, 31).
"""

import os
import sys

from screen_art import *  # noqa: F401,F403  (the drawing pieces)


# ---------------------------------------------------------------- the screens
SCREENS = {}


def screen(name):
    def register(fn):
        SCREENS[name] = fn
        return fn
    return register


@screen('QAX_FC_1')
def main_menu():
    # The menu is written over the art from row 1, column 1: two title lines,
    # an empty line, six entries at column 6, "Q)uit to <BBS name>" on row 11
    # and "Which: " on row 13. Rows 1-14 stay clear in columns 1-47.
    cv = Canvas()
    left, right = 49, ART_COLS
    cv.box(1, left, 14, right, FRAME)
    cv.centre(1, ' ' + SPADE + ' ' + HEART + ' FreeCell ' + DIAMOND + ' ' + SPADE + ' ', ACCENT, left, right)
    fan(cv, 3, left + 3, [('K', 'D'), ('Q', 'S'), ('J', 'H'), ('A', 'S')], step=5, width=10, height=7)
    cv.coloured(11, left + 6, [(TEXT, 'Every card home '), (FRAME_DIM, '\u00b7' * 3), (TEXT_HI, '   $1')])
    cv.coloured(12, left + 6, [(TEXT, 'Every game won  '), (FRAME_DIM, '\u00b7' * 3), (TEXT_HI, ' $100')])
    # bottom: the name
    cv.hline(15, 1, ART_COLS, FRAME_DIM, '\u2500')
    w = big_word_width()
    big_word(cv, 16, (ART_COLS - w) // 2 + 1)
    cv.hline(22, 1, ART_COLS, FRAME_DIM, '\u2500')
    cv.centre(23, 'F R E E C E L L   T O U R N A M E N T', TEXT)
    suit_row(cv, 23, 4, 4)
    suit_row(cv, 23, ART_COLS - 9, 4)
    plain = plain_word(indent=5) + ['', '     F R E E C E L L   T O U R N A M E N T  *  $1 a card home, $100 a win', '']
    return cv, None, plain


@screen('FREETITL')
def game_title():
    # A question window covers rows 10-13, columns 5-75.
    cv = Canvas()
    cv.box(1, 1, 24, ART_COLS, FRAME)
    w = big_word_width()
    big_word(cv, 2, (ART_COLS - w) // 2 + 1)
    cv.centre(8, 'F R E E C E L L', ACCENT)
    suit_row(cv, 8, 23, 2)
    suit_row(cv, 8, 53, 2)
    # the tableau: eight columns of cards
    ranks = [('K', 'S'), ('Q', 'H'), ('J', 'C'), ('10', 'D'), ('9', 'S'), ('8', 'H'), ('7', 'C'), ('6', 'D')]
    for i, (rank, suit) in enumerate(ranks):
        card(cv, 15, 5 + i * 9, rank, suit, width=8, height=6, face=True)
    cv.centre(22, 'Every card you put home pays $1, every game you win pays $100.', TEXT)
    cv.centre(23, ' Good luck! ', TEXT_HI)
    plain = plain_box(plain_word(indent=2) + ['', '                         F R E E C E L L', '',
                                               '   Every card you put home pays $1, every game you win pays $100.'])
    return cv, None, plain


@screen('QAX_FC_9')
def information_menu():
    # After the art the door writes an empty line, then the entries
    # I, L, R, an empty line, Q, an empty line and "Which [Q]: ", one per row
    # from column 6: rows 11-17 here.
    cv = Canvas()
    cv.box(1, 1, 9, ART_COLS, FRAME)
    w = big_word_width()
    big_word(cv, 2, (ART_COLS - w) // 2 + 1)
    cv.centre(8, ' Information and Instructions ', ACCENT)
    cv.set(8, 2, ' ', 0x07)
    suit_row(cv, 8, 6, 4)
    suit_row(cv, 8, ART_COLS - 11, 4)
    fan(cv, 11, 56, [('Q', 'H'), ('A', 'S')], step=6, width=10, height=7)
    cv.text(19, 54, 'Read the instructions', TEXT)
    cv.text(20, 54, 'once before you play.', TEXT)
    plain = plain_box(['T A R N W I C K  -  Information and Instructions'])
    return cv, (10, 1), plain


@screen('QAX_FC_7')
def rules():
    # With ANSI the door moves down two rows and writes the tournament
    # length, the current day and the games a day on the three rows after
    # that (rows 19-21 here), followed by the press-any-key line.
    cv = Canvas()
    cv.box(1, 1, 15, ART_COLS, FRAME)
    cv.centre(1, ' ' + SPADE + ' ' + HEART + '  Rules of the Tournament  ' + DIAMOND + ' ' + SPADE + ' ', ACCENT)
    lines = [
        [(TEXT, 'Play FreeCell and build up your '), (TEXT_HI, 'wealth'), (TEXT, ': every card you put on a home')],
        [(TEXT, 'cell earns '), (TEXT_HI, '$1'), (TEXT, ', by hand or automatically; every game you win earns '),
         (TEXT_HI, '$100'), (TEXT, '.')],
        [(TEXT, 'Nothing lowers your wealth: a lost or forfeited game costs nothing.')],
        None,
        [(TEXT, 'Each day you may start '), (TEXT_HI, 'Maximum Games/Day plus one'),
         (TEXT, ' games (a limit of 5')],
        [(TEXT, 'gives 6); a saved game you resume counts as one.  -1 means no limit.')],
        None,
        [(TEXT, 'The tournament lasts '), (TEXT_HI, 'Tournament Length'),
         (TEXT, ' days (0: no end of its own).')],
        [(TEXT, 'When it ends, the top 15 players and BBSs are kept for V)iew Scores, and')],
        [(TEXT, 'a new tournament starts with an empty player list: all begin at $0.')],
        None,
        [(TEXT, 'In a league, the players of every member BBS share one ranking.')],
    ]
    bullets = (0, 4, 7, 11)
    for i, parts in enumerate(lines):
        if i in bullets:
            cv.set(3 + i, 3, '\u25a0', ACCENT)
        if parts:
            cv.coloured(3 + i, 5, parts)
    cv.text(17, 3, 'The following are in effect for this Tournament:', TEXT_HI)
    plain = plain_box([
        'RULES OF THE TOURNAMENT',
        '',
        '* Every card you put on a home cell earns $1, by hand or automatically,',
        '  and every game you win earns $100 more.  Nothing lowers your wealth.',
        '* Each day you may start Maximum Games/Day plus one games (a limit of 5',
        '  gives 6); a resumed saved game counts.  -1 means no limit.',
        '* The tournament lasts Tournament Length days (0: no end of its own).',
        '  Then the top 15 lists are kept and a new tournament starts at $0.',
        '* In a league, the players of every member BBS share one ranking.',
    ])
    return cv, (16, 1), plain


@screen('QAX_FC_8')
def goodbye():
    # With ANSI the press-any-key line goes to row 10, column 1.
    cv = Canvas()
    cv.box(1, 1, 9, ART_COLS, FRAME)
    w = big_word_width()
    big_word(cv, 2, (ART_COLS - w) // 2 + 1)
    cv.centre(8, ' Thanks for playing! ', ACCENT)
    cv.box(11, 1, 24, ART_COLS, FRAME_DIM, double=False)
    fan(cv, 13, 6, [('10', 'H'), ('J', 'S'), ('Q', 'D'), ('K', 'S'), ('A', 'H')], step=4, width=10, height=7)
    cv.text(14, 36, 'Your wealth and any saved game are', TEXT)
    cv.text(15, 36, 'kept for your next visit.', TEXT)
    cv.text(17, 36, 'Come back tomorrow for a fresh day of', TEXT)
    cv.text(18, 36, 'games, and watch the standings!', TEXT)
    cv.coloured(21, 36, [(TEXT_HI, 'Returning you to the BBS...')])
    suit_row(cv, 23, ART_COLS - 10, 4)
    plain = plain_box(plain_word(indent=2) + ['', 'Thanks for playing!  Your wealth and any saved game are kept for your',
                                               'next visit.  Returning you to the BBS...'])
    return cv, None, plain


@screen('QAX_1')
def joining():
    # The door draws its box over rows 8-13, columns 5-75.
    cv = Canvas()
    w = big_word_width()
    big_word(cv, 1, (ART_COLS - w) // 2 + 1)
    cv.centre(7, ' ' + SPADE + '  The FreeCell Tournament  ' + HEART + ' ', ACCENT)
    cv.box(15, 1, 24, ART_COLS, FRAME_DIM, double=False)
    fan(cv, 16, 4, [('A', 'S'), ('A', 'H'), ('A', 'D'), ('A', 'C')], step=5, width=10, height=7)
    cv.text(17, 32, 'Every player starts at $0.', TEXT_HI)
    cv.text(19, 32, 'Put cards on the home cells:  $1 each.', TEXT)
    cv.text(20, 32, 'Win a game:                 $100 more.', TEXT)
    cv.text(22, 32, 'The richest players top the standings.', TEXT)
    plain = ['=' * 77, '  T A R N W I C K   *   The FreeCell Tournament', '=' * 77, '']
    return cv, None, plain


def listing(title, subtitle, plain_title=True):
    cv = Canvas()
    header(cv, title, subtitle)
    # Plain callers get the door's own title line after some listings' art.
    plain = plain_header(title, subtitle) if plain_title else plain_header('Scores', '')[:2] + ['=' * 77]
    return cv, (6, 1), plain


# Listings: after the art the door writes a column head, a rule and the rows,
# from row 6 on.
@screen('QAX_3')
def competing_bbs():
    return listing('Competing BBSs', 'The members of this league')


@screen('QAX_4')
def all_players():
    return listing('All Players in this Tournament', 'Ranked by wealth', False)


@screen('QAX_10')
def bbs_players():
    return listing('Player Scores by BBS', 'Ranked by wealth', False)


@screen('QAX_12')
def top_players():
    return listing('Inter-BBS Top 15 Players', 'The richest players of the league', False)


@screen('QAX_13')
def bbs_scores():
    return listing('Participating BBSs', "Ranked by their players' wealth", False)


@screen('QAX_6')
def view_scores():
    # After the art the door writes an empty line and the menu, at column 11:
    # rows 6-17 here, up to column 60.
    cv = Canvas()
    header(cv, 'View Scores', 'Players, BBSs, last tournament')
    # a trophy beside the menu
    cup = ["..#########..",
           "#############",
           "#.#########.#",
           "#.#########.#",
           ".#.#######.#.",
           "...#######...",
           "....#####....",
           ".....###.....",
           "......#......",
           "......#......",
           "....#####....",
           "...#######...",
           "...#######..."]
    draw_bitmap(cv, 7, 64, cup, [GREY | BRIGHT, BROWN | BRIGHT, BROWN | BRIGHT, BROWN | BRIGHT, BROWN,
                                 BROWN, BROWN], shadow=None)
    cv.centre(15, 'No. 1', ACCENT, 64, 76)
    plain = plain_header('View Scores', 'Players, BBSs, last tournament')
    return cv, (5, 1), plain


@screen('QAX_14')
def send_message():
    # The door writes "To: ..." on row 7 from column 7 and draws the editor
    # box over rows 9-23, columns 4-76.
    cv = Canvas()
    header(cv, 'Send a Message', 'To a player here or in the league')
    plain = plain_header('Send a Message', 'To a player here or in the league')
    return cv, (6, 1), plain


@screen('QAX_15')
def read_message():
    # The door writes "From: ..." on row 6 from column 7 and the text from
    # row 8.
    cv = Canvas()
    header(cv, 'A Message for You', 'Read it, then answer it if you like')
    plain = plain_header('A Message for You', 'Read it, then answer it if you like')
    return cv, (5, 1), plain


# ---------------------------------------------------------------- instructions
# Shown after a cleared screen and followed by the press-any-key line, with
# no pause in between: one screenful of at most 23 rows.
def instructions():
    K, T, H, A = TEXT_HI, TEXT, TITLE, ACCENT
    rows = [
        [(A, 'GOAL   '), (T, 'Put all 52 cards on the four '), (H, 'home cells'),
         (T, ', each suit from the Ace up to')],
        [(T, '       the King.  The cards are dealt face up into eight columns.')],
        [(A, 'KEYS   '), (T, 'Press where a card comes '), (H, 'from'), (T, ', then where it goes '), (H, 'to'), (T, ':')],
        [(K, '       1'), (T, '-'), (K, '8'), (T, ' columns    '), (K, 'A S D F'), (T, ' free cells    '),
         (K, 'Z X C V'), (T, ' home cells')],
        [(K, '       Space'), (T, ' clears a half-made move   '), (K, 'R'), (T, ' redraws    '), (K, 'I'),
         (T, ' shows this page')],
        [(K, '       Q'), (T, ': '), (K, 'G'), (T, ')o back to the game, '), (K, 'S'), (T, ')ave it for later, or '),
         (K, 'F'), (T, ')orfeit it')],
        [(A, 'MOVES  '), (T, 'A card may go on the next higher card of the other colour (red 6 on')],
        [(T, '       black 7), into an empty column or '), (H, 'free cell'), (T, ', or home: an Ace onto an')],
        [(T, '       empty home cell, then the next card of its suit.  Home cards stay.')],
        [(A, 'RUNS   '), (T, 'From a column to a column the whole ordered run that fits moves at')],
        [(T, '       once: at most '), (K, '1 + (E+1) x F + E x (E+1) / 2'), (T, ' cards, with '), (K, 'F'),
         (T, ' empty free')],
        [(T, '       cells and '), (K, 'E'), (T, ' empty columns besides the target.  Onto an empty')],
        [(T, '       column you choose the '), (K, 'C'), (T, ')olumn or a '), (K, 'S'), (T, ')ingle card.')],
        [(A, 'AUTO   '), (T, 'Aces and Twos go home by themselves; a higher card only when both')],
        [(T, '       home cells of the other colour are built up to one rank below it.')],
        [(A, 'SCORE  '), (K, '$1'), (T, ' for every card put home, by you or automatically; '), (K, '$100'),
         (T, ' a win.')],
        [(T, '       A game is lost when no move is left; losing or forfeiting costs nothing.')],
        [(T, '       A saved game, or one left when you hang up, waits for your next visit.')],
        [(A, 'DAYS   '), (T, 'A day allows '), (K, 'Maximum Games/Day + 1'), (T, ' games (see the '), (K, 'R'),
         (T, ')ules); a resumed')],
        [(T, '       game counts, -1 means no limit.  After '), (K, 'Tournament Length'), (T, ' days the top')],
        [(T, '       15 lists are kept and a new tournament starts: join again, from $0.')],
    ]
    cv = Canvas()
    cv.coloured(1, 1, [(FRAME, '\u2550' * 3 + ' '), (TITLE, 'TARNWICK'), (FRAME, ' \u2550 '),
                       (ACCENT, 'How to play FreeCell'), (FRAME, ' ' + '\u2550' * 41 + ' ')])
    suit_row(cv, 1, 71, 4)
    for i, parts in enumerate(rows):
        cv.coloured(3 + i, 1, parts)
    if len(rows) + 2 > 23:
        raise ValueError('instructions longer than a screen')
    plain = ['=== TARNWICK = How to play FreeCell ' + '=' * 40, '']
    for parts in rows:
        plain.append(''.join(s for _, s in parts))
    return cv, plain


# ---------------------------------------------------------------- main
def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', '..', '..', 'data')
    os.makedirs(out, exist_ok=True)
    for name, fn in SCREENS.items():
        cv, end, plain = fn()
        with open(os.path.join(out, name + '.ANS'), 'wb') as f:
            f.write(encode_ansi(cv, end))
        with open(os.path.join(out, name + '.ASC'), 'wb') as f:
            f.write(encode_plain(plain))
    cv, plain = instructions()
    with open(os.path.join(out, 'QAX_FC.ANS'), 'wb') as f:
        f.write(encode_ansi(cv))
    with open(os.path.join(out, 'QAX_FC.ASC'), 'wb') as f:
        f.write(encode_plain(plain))


if __name__ == '__main__':
    main()
