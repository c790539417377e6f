#!/usr/bin/env python3
"""Prints the headline figures of a benchmark run beside their baselines and targets.

Reads the JSON files the Google Benchmark programs wrote (one per program, in the directory
given) and prints one row per figure: what was measured, its value, the baseline measured in
the same run, the target, and whether the target is met. A figure whose benchmarks did not run
(a filter left them out) is shown as not measured.
"""

import json
import os
import sys


def load(directory):
    runs = {}
    for name in sorted(os.listdir(directory)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(directory, name)) as handle:
            try:
                data = json.load(handle)
            except json.JSONDecodeError:
                continue
        # A repeated benchmark (--benchmark_repetitions) counts by its median.
        medians = {}
        for bench in data.get("benchmarks", []):
            if bench.get("run_type", "iteration") == "iteration":
                runs[bench["name"]] = bench
            elif bench.get("aggregate_name") == "median":
                medians[bench["run_name"]] = bench
        runs.update(medians)
    return runs


def milliseconds(bench):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[bench.get("time_unit", "ns")]
    return bench["real_time"] * scale


class Table:
    def __init__(self, runs):
        self.runs = runs
        self.rows = []

    def get(self, name, counter=None):
        bench = self.runs.get(name)
        if bench is None:
            return None
        if counter is None:
            return milliseconds(bench)
        return bench.get(counter)

    def row(self, figure, value, unit, baseline, target_text, met):
        if value is None:
            self.rows.append((figure, "not measured", "", target_text, ""))
            return
        self.rows.append((figure, f"{value:.3g} {unit}".strip(), baseline or "", target_text,
                          "met" if met(value) else "NOT MET"))

    def print(self):
        header = ("figure", "value", "baseline (same run)", "target", "")
        widths = [max(len(str(r[i])) for r in self.rows + [header]) for i in range(5)]
        for r in [header] + self.rows:
            print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())


def ratio(a, b):
    return None if a is None or b in (None, 0) else a / b


def main(directory):
    t = Table(load(directory))

    start = "BM_StartupVersionVsTrue/iterations:200/manual_time"
    true_wall = t.get(start, "true_wall_us")
    t.row("start-up: `vorandel version` / `/bin/true`, wall (median of pairs)",
          t.get(start, "wall_ratio"), "x",
          true_wall and f"/bin/true {true_wall:.0f} us, vorandel {t.get(start, 'vorandel_wall_us'):.0f} us",
          "<= 2x", lambda v: v <= 2)
    true_cpu = t.get(start, "true_cpu_us")
    t.row("start-up: `vorandel version` / `/bin/true`, CPU (median of pairs)",
          t.get(start, "cpu_ratio"), "x",
          true_cpu is not None and f"/bin/true {true_cpu:.0f} us, vorandel {t.get(start, 'vorandel_cpu_us'):.0f} us",
          "<= 2x", lambda v: v <= 2)

    ping = "BM_StdioPingVsTrue/iterations:200/manual_time"
    ping_true = t.get(ping, "true_wall_us")
    t.row("start-up: `vorandel stdio` spawned to the pong of one ping / `/bin/true`, wall "
          "(median of pairs)",
          t.get(ping, "wall_ratio"), "x",
          ping_true and f"/bin/true {ping_true:.0f} us, vorandel {t.get(ping, 'vorandel_pong_us'):.0f} us "
          f"(CPU to its exit {t.get(ping, 'vorandel_cpu_us'):.0f} us)",
          "<= 2x", lambda v: v <= 2)

    idle = "BM_IdleStdioVsCat/iterations:1"
    cat = t.get(idle, "cat_idle_rss_kb")
    t.row("idle `vorandel stdio` RSS", t.get(idle, "vorandel_idle_rss_kb") and
          t.get(idle, "vorandel_idle_rss_kb") / 1024, "MB",
          cat and f"cat {cat / 1024:.2f} MB", "<= 6 MB", lambda v: v <= 6)
    chat = "BM_ChatMemoryOver50Turns/iterations:1/real_time"
    largest = t.get(chat, "largest_rss_kb")
    chat_idle = t.get(chat, "idle_rss_kb")
    t.row("RSS during a 50-turn chat (largest after a turn)", largest and largest / 1024, "MB",
          chat_idle and f"idle {chat_idle / 1024:.2f} MB", "<= 10 MB", lambda v: v <= 10)
    t.row("RSS growth per turn, turns 10 to 50", t.get(chat, "growth_kb_per_turn"), "kB",
          t.get(chat, "turn10_rss_kb") and f"turn 10 {t.get(chat, 'turn10_rss_kb') / 1024:.2f} MB",
          "flat (< 16 kB)", lambda v: v < 16)

    fresh = "BM_FirstJudgedLinesOfAFreshServer/iterations:1"
    first, second = t.get(fresh, "first_ms"), t.get(fresh, "second_ms")
    t.row("policy: a fresh server's first line handing an unknown program a word / its second",
          t.get(fresh, "first_over_second"), "x",
          first is not None and f"first {first:.2f} ms, second {second:.2f} ms (the server's own "
          f"first line {t.get(fresh, 'server_first_ms'):.2f} ms); known programs' "
          f"{t.get(fresh, 'known_first_ms'):.2f} and {t.get(fresh, 'known_second_ms'):.2f} ms",
          "<= 2x", lambda v: v <= 2)
    after, known_after = t.get(fresh, "anon_after_kb"), t.get(fresh, "known_anon_after_kb")
    grown = None if after is None or known_after is None else after - known_after
    t.row("policy: idle anonymous memory after those lines, over after known programs' lines",
          grown, "kB",
          after is not None and f"idle before {t.get(fresh, 'idle_anon_kb') / 1024:.2f} MB",
          "flat (< 128 kB)", lambda v: v < 128)

    pace = "BM_ChatAtTokenPace/iterations:3/real_time"
    floor = "BM_TwoThreadFloorAtTokenPace/iterations:3/real_time"
    burst = t.get("BM_ChatOf2000Deltas/real_time", "server_cpu_us_per_event")
    floor_cpu = t.get(floor, "cpu_us_per_event")
    chat_line = t.get(pace, "chat_cpu_us_per_line")
    baseline = ", ".join(text for text in (
        floor_cpu is not None and f"bare reader+writer {floor_cpu:.0f} us",
        chat_line is not None and f"whole chat {chat_line:.0f} us/line",
        burst is not None and f"back to back {burst:.1f} us") if text)
    t.row("chat at token pace (20 ms apart): server CPU per streamed event",
          t.get(pace, "cpu_us_per_event"), "us", baseline, "<= 30 us", lambda v: v <= 30)
    floor_wakeups = t.get(floor, "wakeups_per_event")
    preempted = t.get(pace, "preemptions_per_event")
    t.row("chat at token pace: thread wake-ups per streamed event",
          t.get(pace, "wakeups_per_event"), "",
          ", ".join(text for text in (
              floor_wakeups is not None and f"bare reader+writer {floor_wakeups:.2f}",
              preempted is not None and f"preemptions {preempted:.2f} (load)") if text),
          "<= 2", lambda v: v <= 2)

    turn = "BM_WarmChatTurn/iterations:100/real_time"
    ping, model = t.get(turn, "ping_us"), t.get(turn, "model_round_trip_us")
    t.row("warm chat turn: request to \"done\" (config, session appends, model)", t.get(turn),
          "ms", ping is not None and f"ping {ping:.0f} us, model alone {model:.0f} us",
          "<= 2 ms", lambda v: v <= 2)
    cpu_turn = t.get(turn, "server_cpu_us_per_turn")
    t.row("warm chat turn: server CPU", cpu_turn and cpu_turn / 1000, "ms",
          t.get(turn, "stored_messages") and
          f"{t.get(turn, 'stored_messages'):.0f} messages stored at the end",
          "<= 2 ms", lambda v: v <= 2)

    load_100 = t.get("BM_LoadSession/20000")
    read_100 = t.get("BM_ReadSessionFile/20000")
    mb_100 = t.get("BM_LoadSession/20000", "file_mb")
    t.row(f"session load, 20,000 messages ({mb_100 or 0:.0f} MB)", load_100, "ms",
          load_100 is not None and read_100 and f"read the file {read_100:.1f} ms",
          "<= 150 ms", lambda v: v <= 150)

    def per_mb(name):
        ms, mb = t.get(name), t.get(name, "file_mb")
        return ms / mb if ms is not None and mb else None

    warm_1, warm_100 = per_mb("BM_LoadSessionWarmHeap/200"), per_mb("BM_LoadSessionWarmHeap/20000")
    sizes = "  ".join(f"{t.get(f'BM_LoadSessionWarmHeap/{n}', 'file_mb'):.0f} MB: {per_mb(f'BM_LoadSessionWarmHeap/{n}'):.2f}"
                      for n in (200, 2000, 10000, 20000)
                      if per_mb(f"BM_LoadSessionWarmHeap/{n}") is not None)
    t.row("session load, ms per MB at 100 MB / at 1 MB (heap kept warm)", ratio(warm_100, warm_1),
          "x", sizes and f"ms/MB {sizes}", "flat (<= 1.25x)", lambda v: v <= 1.25)
    cold_1, cold_100 = per_mb("BM_LoadSession/200"), per_mb("BM_LoadSession/20000")
    floor_1, floor_100 = per_mb("BM_ReadSessionFile/200"), per_mb("BM_ReadSessionFile/20000")
    t.row("session load, ms per MB at 100 MB / at 1 MB (fresh memory at 100 MB)",
          ratio(cold_100, cold_1), "x",
          floor_1 and floor_100 and f"reading alone: {floor_1:.2f} -> {floor_100:.2f} ms/MB",
          "flat (<= 1.25x)", lambda v: v <= 1.25)
    peak = max((t.get(f"BM_LoadSession/{n}", "peak_x_file") or 0
                for n in (200, 2000, 10000, 20000)), default=0)
    t.row("session load, peak memory added / file size (largest of 1-100 MB)",
          peak if t.get("BM_LoadSession/20000") is not None else None, "x",
          t.get("BM_ReadSessionFile/20000", "peak_x_file") is not None and
          f"read the file {t.get('BM_ReadSessionFile/20000', 'peak_x_file'):.2f}x",
          "<= 1.2x", lambda v: v <= 1.2)

    step = t.get("BM_PromptHistoryStepLongLine/min_time:2.000")
    listing = t.get("BM_ListLongLine/min_time:2.000")
    read_long = t.get("BM_ReadLongLineFile/min_time:2.000")
    # The step holds the long line and parses it once; the listing streams it and holds
    # nothing, so the step is measured against reading the file.
    t.row("prompt-history step over a store with one 32 MiB single-line session", step, "ms",
          listing is not None and read_long is not None and
          f"listing the store {listing:.0f} ms, reading the file alone {read_long:.0f} ms",
          "<= 4x reading the file", lambda v: read_long is not None and v <= 4 * read_long)

    crowded = "BM_RequestBesideTombstones/min_time:2.000/real_time"
    plain = t.get(crowded, "no_tombstones_ms")
    t.row("a request about one session beside 1,000 tombstones of 1 MiB, warm", t.get(crowded),
          "ms", plain is not None and
          f"no tombstones {plain:.2f} ms, ping {t.get(crowded, 'ping_ms'):.3f} ms, "
          f"the first (cold) request {t.get(crowded, 'cold_ms'):.0f} ms",
          "< 100 ms", lambda v: v < 100)

    for tool, floor, label in (("BM_GrepManyMatches", "BM_RgDirectManyMatches", "grep, 100k matches"),
                               ("BM_GrepNoMatch", "BM_RgDirectNoMatch", "grep, no match"),
                               ("BM_GlobWholeTree", "BM_PlainWalk", "glob, whole tree")):
        a, b = t.get(tool), t.get(floor)
        floor_name = "rg directly" if "Rg" in floor else "plain walk"
        t.row(f"{label} (100k files) / {floor_name}", ratio(a, b), "x",
              a is not None and b and f"{floor_name} {b:.1f} ms, tool {a:.1f} ms", "<= 1.2x", lambda v: v <= 1.2)

    judged = {kb: t.get(f"BM_JudgeOrdinaryLine/{kb}") for kb in (1, 10, 100)}
    t.row("policy: judging a 100 KB shell line", judged[100], "ms",
          judged[1] is not None and judged[10] is not None and
          f"1 KB {judged[1]:.3f} ms, 10 KB {judged[10]:.2f} ms", "< 1000 ms", lambda v: v < 1000)
    t.row("policy: judging a shell line, ms per KB at 100 KB / at 1 KB",
          ratio(judged[100] and judged[100] / 100, judged[1]), "x", "", "flat (<= 2x)",
          lambda v: v <= 2)
    hard = [t.get(f"BM_JudgeHardLine/{case}") for case in range(10)]
    t.row("policy: judging 100 KB built to be hard to read (slowest of ten)",
          max(hard) if None not in hard else None, "ms",
          judged[100] is not None and f"ordinary 100 KB {judged[100]:.1f} ms", "< 1000 ms",
          lambda v: v < 1000)
    judged_zsh = t.get("BM_JudgeOrdinaryLineZsh/100")
    t.row("policy: judging a 100 KB shell line run by zsh", judged_zsh, "ms",
          judged[100] is not None and f"run by bash {judged[100]:.1f} ms", "< 1000 ms",
          lambda v: v < 1000)
    hard_zsh = [t.get(f"BM_JudgeHardLineZsh/{case}") for case in range(10)]
    t.row("policy: the same 100 KB run by zsh (slowest of ten)",
          max(hard_zsh) if None not in hard_zsh else None, "ms", "", "< 1000 ms",
          lambda v: v < 1000)
    # awk's and sed's programs, read in their own languages: linear in their length.
    for name, judge_name, parse_name in (("an awk program", "BM_JudgeAwkProgram", "BM_AwkParseProgram"),
                                         ("a sed script", "BM_JudgeSedScript", "BM_SedParseScript")):
        small, large = t.get(f"{judge_name}/1"), t.get(f"{judge_name}/100")
        parsed = t.get(f"{parse_name}/100")
        t.row(f"policy: judging {name} of 100 KB", large, "ms",
              small is not None and parsed is not None and
              f"1 KB {small:.3f} ms; the program's own parse of 100 KB {parsed:.1f} ms",
              "< 1000 ms", lambda v: v < 1000)
        t.row(f"policy: judging {name}, ms per KB at 100 KB / at 1 KB",
              ratio(large and large / 100, small), "x", "", "flat (<= 2x)", lambda v: v <= 2)
    # Judging beside bash's own parse of the same text ("bash -n", process start included).
    for label, judge_name, parse_name in (
            ("ordinary 1 KB", "BM_JudgeOrdinaryLine/1", "BM_BashParseOrdinaryLine/1"),
            ("ordinary 10 KB", "BM_JudgeOrdinaryLine/10", "BM_BashParseOrdinaryLine/10"),
            ("ordinary 100 KB", "BM_JudgeOrdinaryLine/100", "BM_BashParseOrdinaryLine/100"),
            ("330 short loops", "BM_JudgeDenseLine", "BM_BashParseDenseLine")):
        a, b = t.get(judge_name), t.get(parse_name)
        t.row(f"policy: judging {label} / bash -n of it", ratio(a, b), "x",
              a is not None and b and f"bash -n {b:.2f} ms, judged {a:.2f} ms", "<= 2x",
              lambda v: v <= 2)

    t.print()


if __name__ == "__main__":
    main(sys.argv[1])
