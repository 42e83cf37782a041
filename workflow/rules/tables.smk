# The study goes to the aggregation as checked here, with its defaults, in JSON: read and checked
# again there, it would cost a second start of Snakemake's validation, about a second. The
# analysis program computes the curves the figures draw.
rule aggregate:
    input:
        wanted,
    output:
        runs=place("runs.csv"),
        points=place("points.csv"),
        large_n=place("large_n.csv"),
        finite_n=place("finite_n.csv"),
        columns=place("columns.csv"),
    params:
        python=python,
        study=json.dumps(study),
        folder=folder_of,
        program=os.path.join(scripts, "aggregate.py"),
        analyser=os.path.join(bin_folder, "morvath-analyse"),
    shell:
        "{params.python:q} {params.program:q} {params.study:q} {params.folder:q}"
        " {params.analyser:q}"


rule plot:
    input:
        place("runs.csv"),
        place("points.csv"),
        place("large_n.csv"),
        place("finite_n.csv"),
        script=os.path.join(root, "plots", "study_{figure}.gp"),
    output:
        png=place("{figure}.png"),
        pdf=place("{figure}.pdf"),
    params:
        folder=folder_of,
        particles=" ".join(str(n) for n in study["particles"]),
        width=study["figure_width"],
    shell:
        "gnuplot -c {input.script:q} {params.folder:q} {params.particles:q} png {params.width}"
        " && gnuplot -c {input.script:q} {params.folder:q} {params.particles:q} pdf"
        " {params.width}"
