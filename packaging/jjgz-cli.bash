# bash completion for jjgz-cli: its commands, and the options and arguments of each command.
_jjgz_cli()
{
    local cur prev words cword
    _init_completion || return

    local commands="init-db init demo passwd eval formulas calc sheet regenerate backup restore summary import
        statement payslips paysheet wagesum carry taxtable months close reopen bankfile workers audit migrate"

    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    case $prev in
        --dir|--to)
            _filedir -d
            return ;;
        --pdf|--template|--admin-password-file|--password-file)
            _filedir
            return ;;
        --by)
            COMPREPLY=($(compgen -W "date worker spec process worker+process" -- "$cur"))
            return ;;
        --from|--var|--spec|--process|--dept|--worker|--operator|--reason|--item|--layout|--kind|--text|--ytd|--ytdn)
            return ;;
        --out)
            _filedir
            return ;;
    esac

    local options
    case ${words[1]} in
        init-db) options="--dir --admin-password-file" ;;
        init) options="--dir" ;;
        demo) options="--dir --admin-password-file" ;;
        passwd) options="--dir --password-file" ;;
        eval) options="--var --ytd --ytdn --dir" ;;
        formulas) options="--dir" ;;
        calc|sheet|regenerate) options="--dir" ;;
        wagesum) options="--pdf --dir" ;;
        backup) options="--to --dir" ;;
        restore|init) options="--dir" ;;
        summary) options="--from --to --by --spec --process --dept --worker --dir" ;;
        import) options="--dry-run --only-valid --again --operator --dir" ;;
        statement) options="--worker --all --pdf --dir" ;;
        payslips) options="--pdf --template --stale-ok --dir" ;;
        paysheet) options="--pdf --stale-ok --dir" ;;
        carry) options="--overwrite --dir" ;;
        init|taxtable|months) options="--dir" ;;
        close) options="--operator --early --dir" ;;
        reopen) options="--reason --operator --dir" ;;
        bankfile) options="--item --out --layout --skip-bad --stale-ok --dir" ;;
        workers) options="--check --dir" ;;
        audit) options="--from --to --operator --kind --text --verify --dir" ;;
        migrate) options="--to --dir" ;;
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
    esac
} &&
    complete -F _jjgz_cli jjgz-cli
