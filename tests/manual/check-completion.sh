#!/usr/bin/env bash
# The bash completion offers every command of jjgz-cli --help and every option of each
# command's --help: a command or option added without it fails here.
#   tests/manual/check-completion.sh JJGZ_CLI COMPLETION_FILE
set -uo pipefail
cli="$1"
completion="$2"
status=0
commands_line="$(sed -n '/local commands="/,/"$/p' "$completion" | tr '\n' ' ')"
for command in $("$cli" --help | sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p'); do
  if ! grep -qw -- "$command" <<<"$commands_line"; then
    echo "补全中缺少命令 $command"
    status=1
    continue
  fi
  # The case line whose patterns name the command: "        calc|sheet) options="--dir" ;;"
  line="$(grep -E "^[[:space:]]+([a-z|+-]+\|)?$command(\|[a-z|+-]+)?\) options=" "$completion")"
  for option in $("$cli" "$command" --help | grep -oE -- '^ +(-[a-z], )?--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+'); do
    [ "$option" = "--help" ] && continue
    if ! grep -qw -- "$option" <<<"$line"; then
      echo "补全中缺少 $command 的选项 $option"
      status=1
    fi
  done
done

# What it offers after an option, with bash-completion's helpers stood in for: dates after
# --from and --to (a folder only after backup's --to), never file names.
offered() {
  bash -c '
    _init_completion() { words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; cur=${words[cword]}; prev=${words[cword-1]}; }
    _filedir() { COMPREPLY=("<files>"); }
    source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    _jjgz_cli
    printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@"
}
for words in "summary --from" "summary --to" "audit --from" "audit --to" "params set 最低工资标准 1 --from" "params --on"; do
  # shellcheck disable=SC2086
  reply="$(offered jjgz-cli $words "")"
  if [ -z "$reply" ] || grep -qvE '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' <<<"$reply"; then
    echo "jjgz-cli $words 之后应补全日期，实际为：$reply"
    status=1
  fi
done
for words in "backup --to" "migrate --to"; do
  # shellcheck disable=SC2086
  [ "$(offered jjgz-cli $words "")" = "<files>" ] || { echo "jjgz-cli $words 之后应补全文件夹"; status=1; }
done
[ "$(offered jjgz-cli summary --from "$(date +%Y)-")" != "" ] || { echo "补全日期时应按已输入的部分筛选"; status=1; }

[ $status -eq 0 ] && echo "补全包含全部命令和选项"
exit $status
