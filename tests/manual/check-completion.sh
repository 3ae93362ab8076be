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
[ $status -eq 0 ] && echo "补全包含全部命令和选项"
exit $status
