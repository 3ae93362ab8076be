# bash completion for jjgz-cli: its commands, and the options and arguments of each command.

# Dates (YYYY-MM-DD) after --from, --to and --on: today, the first and last day of this month
# and of the month before, and the first day of the year; never file names.
_jjgz_cli_dates()
{
    local first last prev_first
    first=$(date +%Y-%m-01)
    last=$(date -d "$first +1 month -1 day" +%F)
    prev_first=$(date -d "$first -1 month" +%F)
    COMPREPLY=($(compgen -W "$(date +%F) $first $last $prev_first $(date -d "$first -1 day" +%F) $(date +%Y-01-01)" -- "$cur"))
    compopt +o filenames 2>/dev/null || true
}
_jjgz_cli()
{
    local cur prev words cword
    _init_completion || return

    local commands="init-db init demo passwd eval formulas calc sheet regenerate backup restore summary import
        statement payslips paysheet wagesum carry taxtable months close reopen bankfile workers audit migrate
        params teams minwage taxfile taxpersons taxyear chart prices reprice order scan tickets cards
        server-roles"

    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    case $prev in
        --to)
            # backup's and migrate's --to is a folder; summary's and audit's a date
            case ${words[1]} in
                backup|migrate) _filedir -d ;;
                *) _jjgz_cli_dates ;;
            esac
            return ;;
        --from|--on|--date)
            _jjgz_cli_dates
            return ;;
        --dir|--split)
            _filedir -d
            return ;;
        --password-rule)
            COMPREPLY=($(compgen -W "sfid wkcode none" -- "$cur"))
            return ;;
        --pdf|--template|--admin-password-file|--password-file|--signin-password-file)
            _filedir
            return ;;
        --by)
            # summary's grouping; audit's --by names an operator
            [[ ${words[1]} == summary ]] && COMPREPLY=($(compgen -W "date worker spec process worker+process" -- "$cur"))
            return ;;
        --var|--spec|--process|--dept|--worker|--operator|--reason|--item|--layout|--kind|--text|--ytd|--ytdn|--param|--note|--mapping|--month|--add|--price|--bundles|--total|--per|--color)
            return ;;
        --out)
            _filedir
            return ;;
        --png)
            _filedir png
            return ;;
        --size|--order)
            return ;;
    esac

    local options
    # Every command that opens the database signs an operator in (--operator, --password-file).
    case ${words[1]} in
        init-db) options="--dir --admin-password-file" ;;
        demo) options="--dir --admin-password-file" ;;
        passwd) options="--dir --password-file --operator" ;;
        eval) options="--var --param --ytd --ytdn --dir --operator --password-file" ;;
        params) options="--on --from --note --dir --operator --password-file" ;;
        teams) options="--name --members --shares --dir --operator --password-file" ;;
        minwage) options="--item --dir --operator --password-file" ;;
        formulas|calc|sheet|regenerate|restore|init|taxtable|months) options="--dir --operator --password-file" ;;
        wagesum) options="--pdf --dir --operator --password-file" ;;
        close) options="--early --dir --operator --password-file" ;;
        backup|migrate) options="--to --dir --operator --password-file" ;;
        summary) options="--from --to --by --spec --process --dept --worker --dir --operator --password-file" ;;
        import) options="--dry-run --only-valid --again --dir --operator --password-file" ;;
        statement) options="--worker --all --pdf --dir --operator --password-file" ;;
        payslips) options="--pdf --split --password-rule --template --stale-ok --dir --operator --password-file" ;;
        paysheet) options="--pdf --stale-ok --dir --operator --password-file" ;;
        carry) options="--overwrite --dir --operator --password-file" ;;
        reopen) options="--reason --dir --operator --password-file" ;;
        bankfile) options="--item --out --layout --skip-bad --stale-ok --dir --operator --password-file" ;;
        workers) options="--check --dir --operator --password-file" ;;
        audit) options="--from --to --by --kind --text --verify --seal --dir --operator --password-file" ;;
        taxfile) options="--out --layout --mapping --skip-bad --dir --operator --password-file" ;;
        taxpersons) options="--out --month --all --skip-bad --dir --operator --password-file" ;;
        taxyear) options="--pdf --dir --operator --password-file" ;;
        chart) options="--from --to --dept --spec --order --item --png --size --csv --dir --operator --password-file" ;;
        prices) options="--spec --process --add --from --provisional --dir --operator --password-file" ;;
        reprice) options="--spec --process --from --to --price --book --dry-run --dir --operator --password-file" ;;
        order) options="--spec --date --note --bundles --total --per --color --size --from --to --dir --operator --password-file" ;;
        scan) options="--date --dir --operator --password-file" ;;
        tickets) options="--bundles --pdf --dir --operator --password-file" ;;
        cards) options="--worker --team --pdf --dir --operator --password-file" ;;
        server-roles) options="--signin-password-file --dir" ;;
    esac
    options="$options --help"

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case ${words[1]} in
        import) _filedir '@(xls|xlsx|csv)' ;;
        restore) _filedir bak ;;
        init) COMPREPLY=($(compgen -W "operators specs items departments workers piecework wages" -- "$cur")) ;;
        params) [[ $cword -eq 2 ]] && COMPREPLY=($(compgen -W "set" -- "$cur")) ;;
        order) [[ $cword -eq 2 ]] && COMPREPLY=($(compgen -W "add list show" -- "$cur")) ;;
        teams) [[ $cword -eq 2 ]] && COMPREPLY=($(compgen -W "add" -- "$cur")) ;;
        chart) [[ $cword -eq 2 ]] && COMPREPLY=($(compgen -W "daily workers processes order departments" -- "$cur")) ;;
    esac
} &&
    complete -F _jjgz_cli jjgz-cli
