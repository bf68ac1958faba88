#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Norvane developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Keeps the README what it promises to be: a front door of at most 150
# lines whose two commands exist and run, and whose links and pictures, and
# those of the documents it leads to, all resolve (a link to a heading of a
# Markdown file needs that heading).
#   tests/front_door.sh <repo>
set -uo pipefail
root=${1:?usage: front_door.sh REPO}
cd "$root" || exit 2
errors=0
fail() { echo "front_door: $*" >&2; errors=$((errors + 1)); }

length=$(wc -l < README.md)
[ "$length" -le 150 ] || fail "README.md: $length lines, at most 150"

for command in scripts/run scripts/test; do
    grep -qF "$command" README.md || fail "README.md does not name $command"
    [ -f "$command" ] && [ -x "$command" ] || fail "$command: missing or not executable"
done

# GitHub's anchor of a heading: lower case, ASCII punctuation dropped,
# spaces as hyphens.
anchors() {
    grep -E '^#+ ' "$1" | sed -E 's/^#+ +//' | tr '[:upper:]' '[:lower:]' |
        sed -E "s/[][\`!\"#\$%&'()*+,./:;<=>?@\\^{|}~]//g; s/ /-/g"
}

for document in README.md docs/*.md bench/README.md; do
    folder=$(dirname "$document")
    # Code blocks hold shell and YAML, not links.
    links=$(awk '/^```/ { code = !code; next } !code' "$document" |
                grep -oE '\]\([^) ]+\)' | sed -E 's/^\]\((.*)\)$/\1/' | sort -u)
    for target in $links; do
        case "$target" in
        http://* | https://* | mailto:*) continue ;;
        esac
        path=${target%%#*}
        anchor=
        [ "$path" != "$target" ] && anchor=${target#*#}
        if [ -z "$path" ]; then
            file=$document
        else
            file=$folder/$path
        fi
        if [ ! -e "$file" ]; then
            fail "$document: $target does not exist"
            continue
        fi
        if [ -n "$anchor" ] && [[ "$file" == *.md ]]; then
            anchors "$file" | grep -qxF -- "$anchor" || fail "$document: $target: no such heading"
        fi
    done
done

[ "$errors" -eq 0 ] || exit 1
echo "front_door: README.md has $length lines; its commands, links and pictures resolve"
