-- The few SQLite functions the tests' own checks use, for the suite's run on a PostgreSQL server
-- (made once in schema public of the test database). The program itself never calls them.

-- SQLite's kind of a value's type (a domain counts as its base type).
create or replace function public.jjgz_kind(t regtype) returns text language sql stable as $$
  select case coalesce(nullif(b.typbasetype, 0), b.oid)
    when 'integer'::regtype then 'integer' when 'bigint'::regtype then 'integer' when 'smallint'::regtype then 'integer'
    when 'double precision'::regtype then 'real' when 'real'::regtype then 'real' when 'numeric'::regtype then 'real'
    else 'text' end
  from pg_type b where b.oid = t
$$;

create or replace function public.jjgz_text(v anyelement) returns text language sql immutable as $$
  select case
    when v is null then null
    when public.jjgz_kind(pg_typeof(v)) = 'real'
         and v::text::double precision = trunc(v::text::double precision)
         and abs(v::text::double precision) < 1e15
      then trunc(v::text::double precision)::bigint::text || '.0'
    else v::text
  end
$$;

create or replace function public.jjgz_gc_step(acc text, v anyelement, sep text) returns text language sql immutable as $$
  select case when v is null then acc
              when acc is null then public.jjgz_text(v)
              else acc || sep || public.jjgz_text(v) end
$$;
create or replace function public.jjgz_gc_step1(acc text, v anyelement) returns text language sql immutable as $$
  select public.jjgz_gc_step(acc, v, ',')
$$;
create or replace aggregate public.group_concat(anyelement) (sfunc = public.jjgz_gc_step1, stype = text);
create or replace aggregate public.group_concat(anyelement, text) (sfunc = public.jjgz_gc_step, stype = text);

create or replace function public.quote(v anyelement) returns text language sql immutable as $$
  select case
    when v is null then 'NULL'
    when public.jjgz_kind(pg_typeof(v)) in ('integer', 'real') then public.jjgz_text(v)
    else quote_literal(v::text)
  end
$$;

create or replace function public.typeof(v anyelement) returns text language sql immutable as $$
  select case
    when v is null then 'null'
    else public.jjgz_kind(pg_typeof(v))
  end
$$;

-- Columns as SQLite lists them, in the current schema; types in the words of the table statements.
create or replace function public.pragma_table_info(t text)
returns table(cid integer, name text, type text, "notnull" integer, dflt_value text, pk integer)
language sql stable as $$
  select (a.attnum - 1)::integer, a.attname::text,
         case format_type(a.atttypid, a.atttypmod)
           when 'citext' then 'varchar'
           when '"double"' then 'double'
           when 'double precision' then 'float'
           else format_type(a.atttypid, a.atttypmod) end,
         case when a.attnotnull then 1 else 0 end,
         pg_get_expr(d.adbin, d.adrelid),
         0
  from pg_attribute a
  left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum
  where a.attrelid = to_regclass(t) and a.attnum > 0 and not a.attisdropped
  order by a.attnum
$$;
